// Tests for tensor index notation: drawn indices, contraction along @ chains with its
// warning, runs of subscripts on one kernel and how their indices are joined, and the
// tensor form of a kernel.
#include "quillane_latex/tensors.hpp"

#include <gtest/gtest.h>

namespace quillane::latex {
namespace {

using metadata::MetadataIndex;
using metadata::SymbolMetadata;

using Texts = std::vector<std::string>;

DrawnIndices drawn(const Texts& texts, const MetadataIndex& index = MetadataIndex{}) {
  DrawnIndices out;
  for (const std::string& text : texts) {
    out.push_back(draw_index(text, index));
  }
  return out;
}

TEST(DrawIndex, NameWithoutBackslashesAndTheIndexDrawing) {
  MetadataIndex index;
  index.insert(SymbolMetadata{"k", "\\kappa", std::nullopt, std::nullopt, {}});
  struct Case {
    std::string_view text;
    DrawnIndex expected;
  };
  const Case cases[] = {
      {"i", {"i", "i"}},
      {"mu", {"mu", "\\mu"}},         // Greek whatever the options say
      {"\\mu", {"mu", "\\mu"}},       // already drawn
      {"k", {"k", "\\kappa"}},        // a symbol entry
      {"n\\_x", {"n\\_x", "n\\_x"}},  // an escaped "_" is not escaped again
      {"n_1", {"n_1", "n\\_1"}},
      {"\\", {"", "\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(draw_index(c.text, index), c.expected);
  }
}

TEST(IndexChain, ContractsMatchingEndsAndWarnsOnAMismatch) {
  struct Case {
    std::vector<Texts> factors;  // the first starts the chain
    Texts free;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {{{"i", "j"}, {"j", "k"}}, {"i", "k"}, {}},              // A @ B
      {{{"i", "j"}, {"j", "k"}, {"k", "l"}}, {"i", "l"}, {}},  // A @ B @ D
      {{{"i", "j"}, {"j"}}, {"i"}, {}},                        // M[i, j] @ x[j]
      {{{"i"}, {"i"}}, {}, {}},                                // a dot product
      {{{}, {"i", "j"}}, {"i", "j"}, {}},                      // 2 @ A
      {{{"i", "j"}, {}}, {"i", "j"}, {}},                      // A @ 2
      {{{"mu", "\\nu"}, {"nu", "i"}}, {"mu", "i"}, {}},        // names, not drawings, compare
      {{{"i", "j"}, {"k", "l"}},
       {"i", "j", "k", "l"},
       {"cannot infer contraction for indices ending in j and starting with k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.factors));
    IndexChain chain(drawn(c.factors.front()));
    std::vector<std::string> warnings;
    for (std::size_t i = 1; i < c.factors.size(); ++i) {
      if (const std::optional<Diagnostic> warning =
              chain.add(drawn(c.factors[i]), ByteRange{3, 9})) {
        EXPECT_EQ(warning->code, "quillane::tensor-index");
        EXPECT_EQ(warning->severity, Severity::Warning);
        EXPECT_EQ(warning->range, (ByteRange{3, 9}));
        warnings.push_back(warning->message);
      }
    }
    EXPECT_EQ(chain.free(), drawn(c.free));
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST(SubscriptRun, BracesEveryKernelThatHoldsAScriptAndKeepsIndicesApart) {
  struct Case {
    std::string kernel;
    std::vector<Texts> subscripts;
    std::string latex;
  };
  const Case cases[] = {
      {"a", {{"i"}}, "a_{i}"},
      {"a", {{"i"}, {"j"}, {"k"}}, "{{a_{i}}_{j}}_{k}"},
      {"x_{1}", {{"i"}, {"j"}}, "{{x_{1}}_{i}}_{j}"},
      {"a", {{}, {"i"}, {}}, "a_{i}"},  // a[][i][] adds one subscript
      {"a", {{}}, "a"},
      // Single letters and control words run together; anything else is comma-separated.
      {"A", {{"i", "j"}}, "A_{ij}"},
      {"T", {{"mu", "nu"}}, "T_{\\mu\\nu}"},
      {"T", {{"alpha", "i"}}, "T_{\\alpha i}"},
      {"A", {{"\u0436", "i"}}, "A_{\u0436i}"},
      {"a", {{"2", "0"}}, "a_{2,0}"},
      {"x", {{"i", "0"}}, "x_{i,0}"},
      {"\\rho", {{"60:80", "20:40"}}, "\\rho_{60:80,20:40}"},
      {"u", {{"n\\_x", "j"}}, "u_{n\\_x,j}"},
      {"a", {{"2"}}, "a_{2}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latex);
    SubscriptRun run(c.kernel);
    for (const Texts& texts : c.subscripts) {
      run.add(drawn(texts));
    }
    EXPECT_EQ(run.take(), c.latex);
  }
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
      {"T", {"k", "\\beta", "n_1"}, "T_{\\kappa,\\beta,n\\_1}"},
      {"T", {"mu", "i"}, "T_{\\mu i}"},
      {"T", {"n\\_x", "a_b"}, "T_{n\\_x,a\\_b}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latex);
    EXPECT_EQ(tensor_form(c.kernel, drawn(c.names, index)), c.latex);
  }
}

}  // namespace
}  // namespace quillane::latex
