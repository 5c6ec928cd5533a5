// Tests for tensor index notation: contraction along @ chains with its warning, runs
// of subscripts on one kernel, and the tensor form of a kernel.
#include "quillane_latex/tensors.hpp"

#include <gtest/gtest.h>

namespace quillane::latex {
namespace {

using metadata::MetadataIndex;
using metadata::SymbolMetadata;

using Indices = std::vector<std::string>;

TEST(IndexChain, ContractsMatchingEndsAndWarnsOnAMismatch) {
  struct Case {
    std::vector<Indices> factors;  // the first starts the chain
    Indices free;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {{{"i", "j"}, {"j", "k"}}, {"i", "k"}, {}},              // A @ B
      {{{"i", "j"}, {"j", "k"}, {"k", "l"}}, {"i", "l"}, {}},  // A @ B @ D
      {{{"i", "j"}, {"j"}}, {"i"}, {}},                        // M[i, j] @ x[j]
      {{{"i"}, {"i"}}, {}, {}},                                // a dot product
      {{{}, {"i", "j"}}, {"i", "j"}, {}},                      // 2 @ A
      {{{"i", "j"}, {}}, {"i", "j"}, {}},                      // A @ 2
      {{{"i", "j"}, {"k", "l"}},
       {"i", "j", "k", "l"},
       {"cannot infer contraction for indices ending in j and starting with k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.factors));
    IndexChain chain(c.factors.front());
    std::vector<std::string> warnings;
    for (std::size_t i = 1; i < c.factors.size(); ++i) {
      if (const std::optional<Diagnostic> warning = chain.add(c.factors[i], ByteRange{3, 9})) {
        EXPECT_EQ(warning->code, "quillane::tensor-index");
        EXPECT_EQ(warning->severity, Severity::Warning);
        EXPECT_EQ(warning->range, (ByteRange{3, 9}));
        warnings.push_back(warning->message);
      }
    }
    EXPECT_EQ(chain.free(), c.free);
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST(SubscriptRun, BracesEveryKernelThatHoldsAScript) {
  const MetadataIndex index;
  struct Case {
    std::string kernel;
    std::vector<Indices> subscripts;
    std::string latex;
  };
  const Case cases[] = {
      {"a", {{"i"}}, "a_{i}"},
      {"a", {{"i"}, {"j"}, {"k"}}, "{{a_{i}}_{j}}_{k}"},
      {"x_{1}", {{"i"}, {"j"}}, "{{x_{1}}_{i}}_{j}"},
      {"a", {{}, {"i"}, {}}, "a_{i}"},  // a[][i][] adds one subscript
      {"a", {{}}, "a"},
      {"T", {{"mu", "nu"}}, "T_{\\mu\\nu}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latex);
    SubscriptRun run(c.kernel);
    for (const Indices& texts : c.subscripts) {
      run.add(texts, index);
    }
    EXPECT_EQ(run.take(), c.latex);
  }
}

TEST(IndexNames, DropLeadingBackslashes) {
  EXPECT_EQ(index_names({"i", "\\mu", "\\\\x", "n\\_x", "\\"}),
            (Indices{"i", "mu", "x", "n\\_x", ""}));
}

TEST(TensorForm, BracesKernelsThatHoldScripts) {
  MetadataIndex index;
  index.insert(SymbolMetadata{"k", "\\kappa", std::nullopt, std::nullopt, {}});
  struct Case {
    std::string_view kernel;
    std::vector<std::string> names;
    std::string_view latex;
  };
  const Case cases[] = {
      {"T", {"mu", "nu"}, "T_{\\mu\\nu}"},
      {"x_{1}", {"i"}, "{x_{1}}_{i}"},
      {"e^{x}", {"i"}, "{e^{x}}_{i}"},
      {"T", {}, "T"},
      {"T", {"k", "\\beta", "n_1"}, "T_{\\kappa\\beta n\\_1}"},
      {"T", {"mu", "i"}, "T_{\\mu i}"},
      {"T", {"n\\_x", "a_b"}, "T_{n\\_xa\\_b}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latex);
    EXPECT_EQ(tensor_form(c.kernel, c.names, index), c.latex);
  }
}

}  // namespace
}  // namespace quillane::latex
