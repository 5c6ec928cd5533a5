// Text forms of the diagnostic records.
#include "quillane_ast/diagnostic.hpp"

namespace quillane {

std::string_view severity_name(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return "Error";
  case Severity::Warning:
    return "Warning";
  case Severity::Information:
    return "Information";
  case Severity::Hint:
    return "Hint";
  }
  return "Error";
}

}  // namespace quillane
