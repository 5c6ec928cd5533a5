// The embedded CPython behind the syntax check: a lean, isolated interpreter started once
// per process, one compile call per source in file mode with PyCF_ONLY_AST, and the
// conversion of CPython's exceptions into a description and a byte offset.
// clang-format off
// Python.h comes before every standard header, as its documentation requires.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
// clang-format on

#include "quillane_markdown/python_check.hpp"

#include <cstring>
#include <string>

#include "quillane_ast/text.hpp"

namespace quillane::markdown {
namespace {

// Owns one reference; the C API hands out new references that must all be released.
class PyRef {
 public:
  explicit PyRef(PyObject* object = nullptr) : object_(object) {}
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  ~PyRef() { Py_XDECREF(object_); }
  PyObject* get() const { return object_; }
  PyObject** out() { return &object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_;
};

// Warnings would go to standard error, which is for failures only: 3.11 warns about
// "1if x else 2". The interpreter never runs its main start-up phase (which would import
// the warnings module from the standard library), so the built-in _warnings filter list
// gets an "ignore" entry for every category in front. Escalating them to errors instead
// would turn valid files into failures.
void silence_warnings() {
  PyRef module(PyImport_ImportModule("_warnings"));
  PyRef filters(module ? PyObject_GetAttrString(module.get(), "filters") : nullptr);
  PyRef entry(Py_BuildValue("(sOOOi)", "ignore", Py_None, PyExc_Warning, Py_None, 0));
  if (filters && entry && PyList_Check(filters.get())) {
    PyList_Insert(filters.get(), 0, entry.get());
    PyRef mutated(PyObject_CallMethod(module.get(), "_filters_mutated", nullptr));
  }
  PyErr_Clear();
}

// A bad escape in a string literal ("\u12") makes the parser look up the "strict" error
// handler, which lives in the codec registry. The registry's set-up imports the encodings
// package, which only the skipped main phase could load, so the lookup would fail with
// "No module named 'encodings'" instead of the real error. An empty placeholder package,
// present only while the registry starts, lets it come up with its built-in error
// handlers; the parser decodes with C functions and never looks a codec up by name.
void start_codec_registry() {
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  if (modules != nullptr && PyImport_AddModule("encodings") != nullptr) {
    PyRef handler(PyCodec_LookupError("strict"));
    PyDict_DelItemString(modules, "encodings");
  }
  PyErr_Clear();
}

// Starts the interpreter with the leanest configuration that still parses: isolated
// (no environment variables, no user site), no site import, no signal handlers, no
// bytecode files, and only the core start-up phase. The core phase loads built-in and
// frozen modules only, so no file of the standard library is read. Returns an error
// message when the interpreter cannot start.
std::optional<std::string> start_interpreter() {
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  config.site_import = 0;
  config.install_signal_handlers = 0;
  config.write_bytecode = 0;
  config.pathconfig_warnings = 0;
  config.parse_argv = 0;
  // The main phase imports the encodings package, sets up sys.stdin/stdout/stderr and
  // applies warning options; the parser needs none of it.
  config._init_main = 0;
  const PyStatus status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    return std::string("Python interpreter failed to start: ") +
           (status.err_msg != nullptr ? status.err_msg : "unknown error");
  }
  silence_warnings();
  start_codec_registry();
  // The syntax tree of a large source is millions of tracked objects, built in one go and
  // freed by reference counting as soon as the check ends; the cycle collector would only
  // rescan them over and over (about a third of the parse time on a 40,000-line file).
  PyGC_Disable();
  return std::nullopt;
}

// The start-up result, computed on first use; a failed start is not retried.
const std::optional<std::string>& interpreter_failure() {
  static const std::optional<std::string> failure = start_interpreter();
  return failure;
}

std::string text_of(PyObject* object) {
  if (object == nullptr || object == Py_None) {
    return {};
  }
  PyRef text(PyObject_Str(object));
  if (!text) {
    PyErr_Clear();
    return {};
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (data == nullptr) {
    PyErr_Clear();
    return {};
  }
  return std::string(data, static_cast<std::size_t>(size));
}

// An integer attribute of the exception, or nullopt when it is absent or not an int.
std::optional<long> long_attribute(PyObject* object, const char* name) {
  PyRef value(PyObject_GetAttrString(object, name));
  if (!value || !PyLong_Check(value.get())) {
    PyErr_Clear();
    return std::nullopt;
  }
  const long result = PyLong_AsLong(value.get());
  if (result == -1 && PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return result;
}

// The pending exception, normalised; the error state is cleared.
PyObject* fetch_exception() {
#if PY_VERSION_HEX >= 0x030C0000
  return PyErr_GetRaisedException();
#else
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
#endif
}

// Takes the pending exception and clears the error state. A SyntaxError (and its
// IndentationError and TabError subclasses) gives its `msg` and location; any other
// exception its text, or its type's name when the text is empty ("MemoryError").
// `located` tells whether CPython gave a location.
PythonSyntaxError take_exception(std::string_view text, bool& located) {
  located = false;
  PyRef value(fetch_exception());
  PyErr_Clear();
  if (!value) {
    return PythonSyntaxError{"unknown error", 0};
  }
  PythonSyntaxError error;
  if (PyObject_IsInstance(value.get(), PyExc_SyntaxError) == 1) {
    PyRef message(PyObject_GetAttrString(value.get(), "msg"));
    PyErr_Clear();
    error.description = text_of(message.get());
    if (const std::optional<long> line = long_attribute(value.get(), "lineno")) {
      const long column = long_attribute(value.get(), "offset").value_or(1);
      error.offset = python_location_offset(text, *line, column);
      located = true;
    }
  }
  if (error.description.empty()) {
    error.description = text_of(value.get());
  }
  if (error.description.empty()) {
    error.description = PyExceptionClass_Name(PyExceptionInstance_Class(value.get()));
  }
  PyErr_Clear();
  return error;
}

// A NUL byte would cut the C string short and hide the rest of the text from the
// parser; the built-in compile() checks the whole byte string and raises the
// interpreter's own error for it.
std::optional<PythonSyntaxError> compile_with_nul_bytes(std::string_view text, bool& located) {
  located = false;
  PyRef builtins(PyImport_ImportModule("builtins"));
  PyRef source(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  PyRef result(builtins && source ? PyObject_CallMethod(builtins.get(), "compile", "Ossi",
                                                        source.get(), "", "exec", PyCF_ONLY_AST)
                                  : nullptr);
  if (result) {
    return std::nullopt;
  }
  return take_exception(text, located);
}

}  // namespace

std::uint64_t python_location_offset(std::string_view text, long line, long column) {
  std::size_t pos = 0;
  for (long current = 1; current < line; ++current) {
    const std::size_t brk = text.find_first_of("\r\n", pos);
    if (brk == std::string_view::npos) {
      return text.size();
    }
    pos = brk + (text.compare(brk, 2, "\r\n") == 0 ? 2 : 1);
  }
  for (long k = 1; k < column && pos < text.size() && text[pos] != '\n' && text[pos] != '\r'; ++k) {
    decode_utf8(text, pos);
  }
  return pos;
}

std::optional<PythonSyntaxError> check_python_syntax(const std::string& source) {
  if (const std::optional<std::string>& failure = interpreter_failure()) {
    return PythonSyntaxError{*failure, 0};
  }
  // The parse below ignores coding cookies (the text is UTF-8 already), and that path
  // rejects U+FEFF; Python itself skips a leading byte-order mark, so it is cut here and
  // its three bytes added back to the reported offset.
  std::string_view text = source;
  std::uint64_t shift = 0;
  if (text.starts_with(byte_order_mark)) {
    text.remove_prefix(byte_order_mark.size());
    shift = byte_order_mark.size();
  }
  bool located = false;
  std::optional<PythonSyntaxError> error;
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
    error = compile_with_nul_bytes(text, located);
  } else {
    PyCompilerFlags flags{};
    flags.cf_flags = PyCF_ONLY_AST | PyCF_IGNORE_COOKIE | PyCF_SOURCE_IS_UTF8;
    flags.cf_feature_version = PY_MINOR_VERSION;
    // The empty file name: on an error CPython tries to open the named file to quote the
    // line, which must not happen (the text may differ from any file of that name).
    // `text` is the tail of `source`, so it ends with the NUL that the C string needs.
    PyRef tree(Py_CompileStringExFlags(source.c_str() + shift, "", Py_file_input, &flags, -1));
    if (!tree) {
      error = take_exception(text, located);
    }
  }
  if (error && located) {
    error->offset += shift;
  }
  return error;
}

bool parses_as_python(const std::string& text) {
  if (interpreter_failure() || text.find('\0') != std::string::npos) {
    return false;
  }
  PyCompilerFlags flags{};
  flags.cf_flags = PyCF_ONLY_AST | PyCF_IGNORE_COOKIE | PyCF_SOURCE_IS_UTF8;
  flags.cf_feature_version = PY_MINOR_VERSION;
  PyRef tree(Py_CompileStringExFlags(text.c_str(), "", Py_file_input, &flags, -1));
  PyErr_Clear();
  return static_cast<bool>(tree);
}

}  // namespace quillane::markdown
