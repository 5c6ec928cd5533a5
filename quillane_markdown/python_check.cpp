// The embedded CPython behind the syntax check: a lean, isolated interpreter started once
// per process, one parse per source in file mode, and the conversion of CPython's
// exceptions into a description and a byte offset. Linked statically
// (QUILLANE_ARENA_PARSE), the parse stops at the parser's own tree in an arena, which is
// measured for depth and freed; linked against a shared libpython, whose parser entry
// point is not exported, it compiles with PyCF_ONLY_AST and drops the Python objects.
// clang-format off
// Python.h comes before every standard header, as its documentation requires.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#ifdef QUILLANE_ARENA_PARSE
// The parser's entry point and its tree are internal to CPython.
#define Py_BUILD_CORE 1
#include <internal/pycore_ast.h>
#include <internal/pycore_namespace.h>
#include <internal/pycore_parser.h>
#include <internal/pycore_pyarena.h>
#endif
// clang-format on

#include "quillane_markdown/python_check.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "quillane_ast/text.hpp"
#include "quillane_markdown/python_memory.hpp"

#ifdef QUILLANE_ARENA_PARSE
// The built-in modules of the statically linked interpreter. Defining the table here keeps
// the archive's own (config.o) out of the link, and with it the extension modules that
// Debian builds in (expat, zlib, sockets, pickle, hashes...), which the parse never
// imports: fewer relocations at every start and a smaller executable. What remains is
// what the core start-up imports, the modules the codec registry and the warnings use,
// and unicodedata, which decodes \N{...} escapes.
// CPython's own names, double underscores included.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
PyObject* PyInit_atexit();
PyObject* PyInit_faulthandler();
PyObject* PyInit_posix();
PyObject* PyInit__signal();
PyObject* PyInit__tracemalloc();
PyObject* PyInit__codecs();
PyObject* PyInit__collections();
PyObject* PyInit_errno();
PyObject* PyInit__io();
PyObject* PyInit_itertools();
PyObject* PyInit__sre();
PyObject* PyInit__thread();
PyObject* PyInit_time();
PyObject* PyInit__weakref();
PyObject* PyInit__abc();
PyObject* PyInit__functools();
PyObject* PyInit__locale();
PyObject* PyInit__operator();
PyObject* PyInit__stat();
PyObject* PyInit__symtable();
PyObject* PyInit_pwd();
PyObject* PyInit_unicodedata();
PyObject* PyMarshal_Init();
PyObject* PyInit__ast();
PyObject* PyInit__tokenize();
PyObject* PyInit_gc();
PyObject* _PyWarnings_Init();
PyObject* PyInit__string();

// The name the archive's import.o refers to.
struct _inittab _PyImport_Inittab[] = {
    {"atexit", PyInit_atexit},
    {"faulthandler", PyInit_faulthandler},
    {"posix", PyInit_posix},
    {"_signal", PyInit__signal},
    {"_tracemalloc", PyInit__tracemalloc},
    {"_codecs", PyInit__codecs},
    {"_collections", PyInit__collections},
    {"errno", PyInit_errno},
    {"_io", PyInit__io},
    {"itertools", PyInit_itertools},
    {"_sre", PyInit__sre},
    {"_thread", PyInit__thread},
    {"time", PyInit_time},
    {"_weakref", PyInit__weakref},
    {"_abc", PyInit__abc},
    {"_functools", PyInit__functools},
    {"_locale", PyInit__locale},
    {"_operator", PyInit__operator},
    {"_stat", PyInit__stat},
    {"_symtable", PyInit__symtable},
    {"pwd", PyInit_pwd},
    {"unicodedata", PyInit_unicodedata},
    {"marshal", PyMarshal_Init},
    {"_imp", PyInit__imp},
    {"_ast", PyInit__ast},
    {"_tokenize", PyInit__tokenize},
    {"builtins", nullptr},
    {"sys", nullptr},
    {"gc", PyInit_gc},
    {"_warnings", _PyWarnings_Init},
    {"_string", PyInit__string},
    {nullptr, nullptr},
};
}
// NOLINTEND(bugprone-reserved-identifier)
#endif

namespace quillane::markdown {
namespace {

// Owns one reference; the C API hands out new references that must all be released.
class PyRef {
 public:
  explicit PyRef(PyObject* owned = nullptr) : object_(owned) {}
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

#ifdef QUILLANE_ARENA_PARSE
// A built-in module made as the import system's built-in importer makes it, from the function
// of the table above, and entered in sys.modules, where every later import finds it without
// the import system. A module definition (multi-phase initialisation) is given a namespace
// holding its name to be created from, as the importer would give it, and its execution slots
// run.
bool add_builtin_module(const char* name, PyObject* (*init)()) {
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  // A module definition, static and never released, or a new module.
  PyObject* made = init();
  if (modules == nullptr || made == nullptr) {
    return false;
  }
  if (!PyObject_TypeCheck(made, &PyModuleDef_Type)) {
    const PyRef module(made);
    return PyDict_SetItemString(modules, name, module.get()) == 0;
  }
  auto* definition = reinterpret_cast<PyModuleDef*>(made);
  PyRef fields(Py_BuildValue("{ss}", "name", name));
  PyRef named(fields ? _PyNamespace_New(fields.get()) : nullptr);
  PyRef module(named ? PyModule_FromDefAndSpec(definition, named.get()) : nullptr);
  return module && PyModule_ExecDef(module.get(), definition) == 0 &&
         PyDict_SetItemString(modules, name, module.get()) == 0;
}
#endif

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
#ifdef QUILLANE_ARENA_PARSE
  // Nor does it need the import system, frozen into the interpreter and set up in the core
  // phase (with the search paths it computes): the two built-in modules the parse and the
  // warnings filter import are made by hand below, and imports of modules already in
  // sys.modules (builtins, those two, the codec registry's placeholder) work without it.
  // Linked against the shared libpython, unicodedata is a file the import system loads.
  config._install_importlib = 0;
#endif
  const PyStatus status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    return std::string("Python interpreter failed to start: ") +
           (status.err_msg != nullptr ? status.err_msg : "unknown error");
  }
#ifdef QUILLANE_ARENA_PARSE
  // _warnings holds the filters silenced below; unicodedata decodes \N{...} escapes and
  // normalises identifiers (NFKC) for the parser.
  if (!add_builtin_module("_warnings", _PyWarnings_Init) ||
      !add_builtin_module("unicodedata", PyInit_unicodedata)) {
    PyErr_Clear();
    return std::string("Python interpreter failed to start: its built-in modules are missing");
  }
#endif
  silence_warnings();
  start_codec_registry();
  // Compiled with PyCF_ONLY_AST (the shared libpython), the syntax tree of a large source
  // is millions of tracked objects, built in one go and freed by reference counting as soon
  // as the check ends; the cycle collector would only rescan them over and over (about a
  // third of the parse time on a 40,000-line file). The arena parse creates few objects.
  PyGC_Disable();
#ifdef QUILLANE_ARENA_PARSE
  // From here on, PyMem_Malloc serves the parses: what start-up allocated stays with pymalloc.
  // (Compiled into Python objects, the first tree would create types that keep their blocks.)
  install_parse_allocator();
#endif
  return std::nullopt;
}

std::string text_of(PyObject* value) {
  if (value == nullptr || value == Py_None) {
    return {};
  }
  PyRef text(PyObject_Str(value));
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
std::optional<long> long_attribute(PyObject* exception, const char* name) {
  PyRef value(PyObject_GetAttrString(exception, name));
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
  const ParseAllocatorPause pause;  // compile() keeps the tree's types it creates on first use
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

#ifdef QUILLANE_ARENA_PARSE

// Whether `tree` is deeper than the conversion into Python objects allows, which is what
// ast.parse and compile() with PyCF_ONLY_AST do after this parse. CPython 3.11's
// conversion counts one level for each node of a sum or product type on the way down
// (module, statement, expression, except handler, pattern, type ignore, arguments, arg,
// keyword, alias, with item, match case, comprehension; not the operators, contexts,
// names or constants) and fails with a RecursionError once the count exceeds three
// times the recursion limit, starting from three times the calls active (none here).
// The walk keeps its own stack, so a deep tree costs memory, not C stack.
class DepthWalk {
 public:
  explicit DepthWalk(int allowance) : allowance_(allowance) {}

  bool too_deep(mod_ty tree) {
    push(Kind::Mod, tree, 0);
    while (!pending_.empty()) {
      const Pending next = pending_.back();
      pending_.pop_back();
      if (next.depth > allowance_) {
        return true;
      }
      visit(next);
    }
    return false;
  }

 private:
  enum class Kind : std::uint8_t {
    Mod,
    Stmt,
    Expr,
    ExceptHandler,
    Pattern,
    TypeIgnore,
    Arguments,
    Arg,
    Keyword,
    Alias,
    WithItem,
    MatchCase,
    Comprehension,
  };
  struct Pending {
    Kind kind;
    void* node;
    int depth;  // the count at this node, itself included
  };

  // A node below a parent at `depth`; absent optional children count nothing.
  void push(Kind kind, void* node, int depth) {
    if (node != nullptr) {
      pending_.push_back(Pending{kind, node, depth + 1});
    }
  }
  // Every element of an asdl sequence (any element type); absent elements, such as the
  // key of `**d` in a dict display, count nothing.
  template <typename Sequence>
  void push_all(Kind kind, const Sequence* sequence, int depth) {
    if (sequence == nullptr) {
      return;
    }
    for (Py_ssize_t k = 0; k < sequence->size; ++k) {
      push(kind, sequence->elements[k], depth);
    }
  }

  void visit(const Pending& at) {
    switch (at.kind) {
    case Kind::Mod:
      return visit_mod(static_cast<mod_ty>(at.node), at.depth);
    case Kind::Stmt:
      return visit_stmt(static_cast<stmt_ty>(at.node), at.depth);
    case Kind::Expr:
      return visit_expr(static_cast<expr_ty>(at.node), at.depth);
    case Kind::ExceptHandler: {
      const auto* handler = static_cast<excepthandler_ty>(at.node);
      push(Kind::Expr, handler->v.ExceptHandler.type, at.depth);
      return push_all(Kind::Stmt, handler->v.ExceptHandler.body, at.depth);
    }
    case Kind::Pattern:
      return visit_pattern(static_cast<pattern_ty>(at.node), at.depth);
    case Kind::TypeIgnore:
    case Kind::Alias:
      return;
    case Kind::Arguments: {
      const auto* args = static_cast<arguments_ty>(at.node);
      push_all(Kind::Arg, args->posonlyargs, at.depth);
      push_all(Kind::Arg, args->args, at.depth);
      push(Kind::Arg, args->vararg, at.depth);
      push_all(Kind::Arg, args->kwonlyargs, at.depth);
      push_all(Kind::Expr, args->kw_defaults, at.depth);
      push(Kind::Arg, args->kwarg, at.depth);
      return push_all(Kind::Expr, args->defaults, at.depth);
    }
    case Kind::Arg:
      return push(Kind::Expr, static_cast<arg_ty>(at.node)->annotation, at.depth);
    case Kind::Keyword:
      return push(Kind::Expr, static_cast<keyword_ty>(at.node)->value, at.depth);
    case Kind::WithItem: {
      const auto* item = static_cast<withitem_ty>(at.node);
      push(Kind::Expr, item->context_expr, at.depth);
      return push(Kind::Expr, item->optional_vars, at.depth);
    }
    case Kind::MatchCase: {
      const auto* match_case = static_cast<match_case_ty>(at.node);
      push(Kind::Pattern, match_case->pattern, at.depth);
      push(Kind::Expr, match_case->guard, at.depth);
      return push_all(Kind::Stmt, match_case->body, at.depth);
    }
    case Kind::Comprehension: {
      const auto* generator = static_cast<comprehension_ty>(at.node);
      push(Kind::Expr, generator->target, at.depth);
      push(Kind::Expr, generator->iter, at.depth);
      return push_all(Kind::Expr, generator->ifs, at.depth);
    }
    }
  }

  void visit_mod(mod_ty mod, int depth) {
    switch (mod->kind) {
    case Module_kind:
      push_all(Kind::Stmt, mod->v.Module.body, depth);
      return push_all(Kind::TypeIgnore, mod->v.Module.type_ignores, depth);
    case Interactive_kind:
      return push_all(Kind::Stmt, mod->v.Interactive.body, depth);
    case Expression_kind:
      return push(Kind::Expr, mod->v.Expression.body, depth);
    case FunctionType_kind:
      push_all(Kind::Expr, mod->v.FunctionType.argtypes, depth);
      return push(Kind::Expr, mod->v.FunctionType.returns, depth);
    }
  }

  void visit_function(arguments_ty args, const asdl_stmt_seq* body, const asdl_expr_seq* decorators,
                      expr_ty returns, int depth) {
    push(Kind::Arguments, args, depth);
    push_all(Kind::Stmt, body, depth);
    push_all(Kind::Expr, decorators, depth);
    push(Kind::Expr, returns, depth);
  }

  void visit_stmt(stmt_ty stmt, int depth) {
    const auto& v = stmt->v;
    switch (stmt->kind) {
    case FunctionDef_kind:
      return visit_function(v.FunctionDef.args, v.FunctionDef.body, v.FunctionDef.decorator_list,
                            v.FunctionDef.returns, depth);
    case AsyncFunctionDef_kind:
      return visit_function(v.AsyncFunctionDef.args, v.AsyncFunctionDef.body,
                            v.AsyncFunctionDef.decorator_list, v.AsyncFunctionDef.returns, depth);
    case ClassDef_kind:
      push_all(Kind::Expr, v.ClassDef.bases, depth);
      push_all(Kind::Keyword, v.ClassDef.keywords, depth);
      push_all(Kind::Stmt, v.ClassDef.body, depth);
      return push_all(Kind::Expr, v.ClassDef.decorator_list, depth);
    case Return_kind:
      return push(Kind::Expr, v.Return.value, depth);
    case Delete_kind:
      return push_all(Kind::Expr, v.Delete.targets, depth);
    case Assign_kind:
      push_all(Kind::Expr, v.Assign.targets, depth);
      return push(Kind::Expr, v.Assign.value, depth);
    case AugAssign_kind:
      push(Kind::Expr, v.AugAssign.target, depth);
      return push(Kind::Expr, v.AugAssign.value, depth);
    case AnnAssign_kind:
      push(Kind::Expr, v.AnnAssign.target, depth);
      push(Kind::Expr, v.AnnAssign.annotation, depth);
      return push(Kind::Expr, v.AnnAssign.value, depth);
    case For_kind:
      return visit_loop(v.For.target, v.For.iter, v.For.body, v.For.orelse, depth);
    case AsyncFor_kind:
      return visit_loop(v.AsyncFor.target, v.AsyncFor.iter, v.AsyncFor.body, v.AsyncFor.orelse,
                        depth);
    case While_kind:
      return visit_loop(nullptr, v.While.test, v.While.body, v.While.orelse, depth);
    case If_kind:
      return visit_loop(nullptr, v.If.test, v.If.body, v.If.orelse, depth);
    case With_kind:
      push_all(Kind::WithItem, v.With.items, depth);
      return push_all(Kind::Stmt, v.With.body, depth);
    case AsyncWith_kind:
      push_all(Kind::WithItem, v.AsyncWith.items, depth);
      return push_all(Kind::Stmt, v.AsyncWith.body, depth);
    case Match_kind:
      push(Kind::Expr, v.Match.subject, depth);
      return push_all(Kind::MatchCase, v.Match.cases, depth);
    case Raise_kind:
      push(Kind::Expr, v.Raise.exc, depth);
      return push(Kind::Expr, v.Raise.cause, depth);
    case Try_kind:
      return visit_try(v.Try.body, v.Try.handlers, v.Try.orelse, v.Try.finalbody, depth);
    case TryStar_kind:
      return visit_try(v.TryStar.body, v.TryStar.handlers, v.TryStar.orelse, v.TryStar.finalbody,
                       depth);
    case Assert_kind:
      push(Kind::Expr, v.Assert.test, depth);
      return push(Kind::Expr, v.Assert.msg, depth);
    case Import_kind:
      return push_all(Kind::Alias, v.Import.names, depth);
    case ImportFrom_kind:
      return push_all(Kind::Alias, v.ImportFrom.names, depth);
    case Expr_kind:
      return push(Kind::Expr, v.Expr.value, depth);
    case Global_kind:
    case Nonlocal_kind:
    case Pass_kind:
    case Break_kind:
    case Continue_kind:
      return;
    }
  }

  // for, while and if: an optional target, a test or iterable, a body and an else.
  void visit_loop(expr_ty target, expr_ty test, const asdl_stmt_seq* body,
                  const asdl_stmt_seq* orelse, int depth) {
    push(Kind::Expr, target, depth);
    push(Kind::Expr, test, depth);
    push_all(Kind::Stmt, body, depth);
    push_all(Kind::Stmt, orelse, depth);
  }

  void visit_try(const asdl_stmt_seq* body, const asdl_excepthandler_seq* handlers,
                 const asdl_stmt_seq* orelse, const asdl_stmt_seq* finalbody, int depth) {
    push_all(Kind::Stmt, body, depth);
    push_all(Kind::ExceptHandler, handlers, depth);
    push_all(Kind::Stmt, orelse, depth);
    push_all(Kind::Stmt, finalbody, depth);
  }

  void visit_expr(expr_ty expr, int depth) {
    const auto& v = expr->v;
    switch (expr->kind) {
    case BoolOp_kind:
      return push_all(Kind::Expr, v.BoolOp.values, depth);
    case NamedExpr_kind:
      push(Kind::Expr, v.NamedExpr.target, depth);
      return push(Kind::Expr, v.NamedExpr.value, depth);
    case BinOp_kind:
      push(Kind::Expr, v.BinOp.left, depth);
      return push(Kind::Expr, v.BinOp.right, depth);
    case UnaryOp_kind:
      return push(Kind::Expr, v.UnaryOp.operand, depth);
    case Lambda_kind:
      push(Kind::Arguments, v.Lambda.args, depth);
      return push(Kind::Expr, v.Lambda.body, depth);
    case IfExp_kind:
      push(Kind::Expr, v.IfExp.test, depth);
      push(Kind::Expr, v.IfExp.body, depth);
      return push(Kind::Expr, v.IfExp.orelse, depth);
    case Dict_kind:
      push_all(Kind::Expr, v.Dict.keys, depth);
      return push_all(Kind::Expr, v.Dict.values, depth);
    case Set_kind:
      return push_all(Kind::Expr, v.Set.elts, depth);
    case ListComp_kind:
      push(Kind::Expr, v.ListComp.elt, depth);
      return push_all(Kind::Comprehension, v.ListComp.generators, depth);
    case SetComp_kind:
      push(Kind::Expr, v.SetComp.elt, depth);
      return push_all(Kind::Comprehension, v.SetComp.generators, depth);
    case DictComp_kind:
      push(Kind::Expr, v.DictComp.key, depth);
      push(Kind::Expr, v.DictComp.value, depth);
      return push_all(Kind::Comprehension, v.DictComp.generators, depth);
    case GeneratorExp_kind:
      push(Kind::Expr, v.GeneratorExp.elt, depth);
      return push_all(Kind::Comprehension, v.GeneratorExp.generators, depth);
    case Await_kind:
      return push(Kind::Expr, v.Await.value, depth);
    case Yield_kind:
      return push(Kind::Expr, v.Yield.value, depth);
    case YieldFrom_kind:
      return push(Kind::Expr, v.YieldFrom.value, depth);
    case Compare_kind:
      push(Kind::Expr, v.Compare.left, depth);
      return push_all(Kind::Expr, v.Compare.comparators, depth);
    case Call_kind:
      push(Kind::Expr, v.Call.func, depth);
      push_all(Kind::Expr, v.Call.args, depth);
      return push_all(Kind::Keyword, v.Call.keywords, depth);
    case FormattedValue_kind:
      push(Kind::Expr, v.FormattedValue.value, depth);
      return push(Kind::Expr, v.FormattedValue.format_spec, depth);
    case JoinedStr_kind:
      return push_all(Kind::Expr, v.JoinedStr.values, depth);
    case Attribute_kind:
      return push(Kind::Expr, v.Attribute.value, depth);
    case Subscript_kind:
      push(Kind::Expr, v.Subscript.value, depth);
      return push(Kind::Expr, v.Subscript.slice, depth);
    case Starred_kind:
      return push(Kind::Expr, v.Starred.value, depth);
    case List_kind:
      return push_all(Kind::Expr, v.List.elts, depth);
    case Tuple_kind:
      return push_all(Kind::Expr, v.Tuple.elts, depth);
    case Slice_kind:
      push(Kind::Expr, v.Slice.lower, depth);
      push(Kind::Expr, v.Slice.upper, depth);
      return push(Kind::Expr, v.Slice.step, depth);
    case Constant_kind:
    case Name_kind:
      return;
    }
  }

  void visit_pattern(pattern_ty pattern, int depth) {
    const auto& v = pattern->v;
    switch (pattern->kind) {
    case MatchValue_kind:
      return push(Kind::Expr, v.MatchValue.value, depth);
    case MatchSequence_kind:
      return push_all(Kind::Pattern, v.MatchSequence.patterns, depth);
    case MatchMapping_kind:
      push_all(Kind::Expr, v.MatchMapping.keys, depth);
      return push_all(Kind::Pattern, v.MatchMapping.patterns, depth);
    case MatchClass_kind:
      push(Kind::Expr, v.MatchClass.cls, depth);
      push_all(Kind::Pattern, v.MatchClass.patterns, depth);
      return push_all(Kind::Pattern, v.MatchClass.kwd_patterns, depth);
    case MatchAs_kind:
      return push(Kind::Pattern, v.MatchAs.pattern, depth);
    case MatchOr_kind:
      return push_all(Kind::Pattern, v.MatchOr.patterns, depth);
    case MatchSingleton_kind:
    case MatchStar_kind:
      return;
    }
  }

  int allowance_;
  std::vector<Pending> pending_;
};

// The levels the conversion would allow a tree parsed now: CPython scales both the
// recursion limit and the calls active by the same factor (3 in 3.11).
int conversion_allowance() {
  constexpr int scale = 3;
  const PyThreadState* thread = PyThreadState_Get();
  const int active = thread->recursion_limit - thread->recursion_remaining;
  return Py_GetRecursionLimit() * scale - active * scale;
}

struct ArenaFree {
  void operator()(PyArena* arena) const { _PyArena_Free(arena); }
};

// The file name Py_CompileStringExFlags would give: the empty string.
PyObject* empty_file_name() {
  static PyObject* const filename = PyUnicode_FromString("");
  return filename;
}

// Parses into an arena, as compile() does before it converts the tree into Python
// objects, and reports what that conversion would: a tree too deep for it fails as
// ast.parse does, with its RecursionError's text and no location.
std::optional<PythonSyntaxError> parse_in_arena(const char* source, std::string_view text,
                                                PyCompilerFlags& flags, bool& located) {
  located = false;
  PyObject* const filename = empty_file_name();
  const std::unique_ptr<PyArena, ArenaFree> arena(_PyArena_New());
  if (filename == nullptr || arena == nullptr) {
    return take_exception(text, located);
  }
  const mod_ty tree = _PyParser_ASTFromString(source, filename, Py_file_input, &flags, arena.get());
  if (tree == nullptr) {
    return take_exception(text, located);
  }
  if (DepthWalk(conversion_allowance()).too_deep(tree)) {
    return PythonSyntaxError{"maximum recursion depth exceeded during ast construction", 0};
  }
  return std::nullopt;
}

#endif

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

// One syntax check handed to the parser's thread: the text it owns, then the verdict.
struct SyntaxJob {
  std::string owned;
  const std::string* source = &owned;  // the owned text, or the waiting caller's
  std::optional<PythonSyntaxError> error;
  std::exception_ptr thrown;  // what the check threw (std::bad_alloc), for the waiter
  std::atomic<bool> done = false;
};

namespace {

// The parse of `source` as a module; the interpreter is up and the caller holds the GIL.
// One parse of `text`, whose C string starts at `source` (NUL-terminated); no NUL inside.
std::optional<PythonSyntaxError> parse_text(const char* source, std::string_view text,
                                            bool& located) {
  PyCompilerFlags flags{};
  flags.cf_flags = PyCF_ONLY_AST | PyCF_IGNORE_COOKIE | PyCF_SOURCE_IS_UTF8;
  flags.cf_feature_version = PY_MINOR_VERSION;
  // The empty file name: on an error CPython tries to open the named file to quote the
  // line, which must not happen (the text may differ from any file of that name).
#ifdef QUILLANE_ARENA_PARSE
  return parse_in_arena(source, text, flags, located);
#else
  PyRef tree(Py_CompileStringExFlags(source, "", Py_file_input, &flags, -1));
  if (!tree) {
    return take_exception(text, located);
  }
  located = false;
  return std::nullopt;
#endif
}

// Whether every piece of `text` parses, each on its own: the pieces of a large module are
// parsed one after another so that the parser's tokens, memo and tree never hold more than
// one piece, and the memory of one is the memory of the next.
bool pieces_parse(std::string_view text, const std::vector<std::size_t>& starts) {
  std::string piece;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
    piece.assign(text.substr(starts[k], end - starts[k]));
    bool located = false;
    if (parse_text(piece.c_str(), piece, located)) {
      return false;
    }
  }
  return true;
}

// The parse of `source` as a module; the interpreter is up and the caller holds the GIL.
std::optional<PythonSyntaxError> parse_module(const std::string& source) {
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
    // A module in pieces parses exactly when each piece does; a piece that does not sends
    // the whole module through the parser, for the error and its place as Python gives them.
    // `text` is the tail of `source`, so it ends with the NUL that the C string needs.
    const std::vector<std::size_t> starts = module_pieces(text, module_piece_size);
    if (starts.size() > 1 && pieces_parse(text, starts)) {
      return std::nullopt;
    }
    error = parse_text(source.c_str() + shift, text, located);
  }
  if (error && located) {
    error->offset += shift;
  }
  return error;
}

// Whether `text` parses as a module; the interpreter is up and the caller holds the GIL.
bool parse_verdict(const std::string& text) {
  PyCompilerFlags flags{};
  flags.cf_flags = PyCF_ONLY_AST | PyCF_IGNORE_COOKIE | PyCF_SOURCE_IS_UTF8;
  flags.cf_feature_version = PY_MINOR_VERSION;
#ifdef QUILLANE_ARENA_PARSE
  // Only the parser's verdict matters here: a line too deep to convert is code all the same.
  PyObject* const filename = empty_file_name();
  const std::unique_ptr<PyArena, ArenaFree> arena(_PyArena_New());
  const bool parsed = filename != nullptr && arena != nullptr &&
                      _PyParser_ASTFromString(text.c_str(), filename, Py_file_input, &flags,
                                              arena.get()) != nullptr;
  PyErr_Clear();
  return parsed;
#else
  PyRef tree(Py_CompileStringExFlags(text.c_str(), "", Py_file_input, &flags, -1));
  PyErr_Clear();
  return static_cast<bool>(tree);
#endif
}

// The interpreter, started once, and the one thread beside the caller that parses large
// texts in the order asked for. CPython 3.11 parses one text at a time per process, so a
// second such thread would only queue behind it; with one, a file's parse overlaps the
// drawing of the same file. A small text is parsed on the thread that asks: handing it over
// would cost more than its parse (in a virtual machine a processor that sleeps takes about a
// millisecond to wake). Every thread takes the GIL to parse. The interpreter starts on the
// thread that first asks, which is faster than on a new one. Neither the thread nor this
// object is ever destroyed, so exit never waits for them.
class ParserThread {
 public:
  static ParserThread& get() {
    static ParserThread* const thread = new ParserThread();  // never destroyed
    return *thread;
  }

  // The start-up's failure.
  const std::optional<std::string>& failure() const { return failure_; }

  void submit(std::shared_ptr<SyntaxJob> job) {
    if (direct_ || job->source->size() < handed_over_from) {
      run(*job);
      job->done = true;
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
  }

  // Waits for `job`, then rethrows what it threw.
  void wait(SyntaxJob& job) {
    if (!job.done) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&job] { return job.done.load(); });
    }
    if (job.thrown) {
      std::rethrow_exception(std::exchange(job.thrown, nullptr));
    }
  }

  // Held while the parser's thread waits for work with nothing queued, from its start-up on:
  // a fork then finds it holding no lock, the allocator's among them. Holds nothing when there
  // is no such thread.
  std::unique_lock<std::mutex> idle() {
    if (direct_) {
      return {};
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return idle_ && jobs_.empty(); });
    return lock;
  }

  // After a fork, in the child: the thread is gone, and the one that forked, which holds the
  // GIL, runs every parse itself from now on.
  void run_here() { direct_ = true; }

 private:
  // The size from which a text is parsed on the parser's thread.
  static constexpr std::size_t handed_over_from = std::size_t{16} << 10;

  ParserThread() : failure_(start_interpreter()) {
    if (failure_) {
      direct_ = true;
      return;
    }
    // Py_InitializeFromConfig leaves this thread holding the GIL: every parse takes it.
    PyEval_SaveThread();
    // Signals are for the thread that asked (`render --watch` waits for SIGINT): the new
    // thread starts with them all blocked.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
      const int creator = sched_getcpu();
      std::thread([this, creator] {
        move_off(creator);
        serve();
      }).detach();
    } catch (const std::system_error&) {
      direct_ = true;  // no thread to be had: every parse runs on the thread that asks
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void run(SyntaxJob& job) const {
    if (failure_) {
      job.error = PythonSyntaxError{*failure_, 0};
      return;
    }
    const PyGILState_STATE state = PyGILState_Ensure();
    try {
      job.error = parse_module(*job.source);
    } catch (...) {
      job.thrown = std::current_exception();
    }
    PyGILState_Release(state);
  }

  // Linux wakes a new thread on its creator's processor and leaves it there for tens of
  // milliseconds, the two threads taking turns on it while the others idle: the thread leaves
  // that processor at once, for any other the process may use, and may then go anywhere again.
  static void move_off(int creator) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (creator < 0 || sched_getaffinity(0, sizeof(allowed), &allowed) != 0 ||
        CPU_COUNT(&allowed) < 2) {
      return;
    }
    const auto processor = static_cast<std::size_t>(creator);
    if (!CPU_ISSET(processor, &allowed)) {
      return;
    }
    cpu_set_t others = allowed;
    CPU_CLR(processor, &others);
    if (pthread_setaffinity_np(pthread_self(), sizeof(others), &others) == 0) {
      pthread_setaffinity_np(pthread_self(), sizeof(allowed), &allowed);
    }
  }

  void serve() {
    // One thread state for the thread's life, without the GIL between parses.
    PyGILState_Ensure();
    PyThreadState* const state = PyEval_SaveThread();
    std::unique_lock lock(mutex_);
    while (true) {
      idle_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !jobs_.empty(); });
      idle_ = false;
      const std::shared_ptr<SyntaxJob> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      PyEval_RestoreThread(state);
      try {
        job->error = parse_module(*job->source);
      } catch (...) {
        job->thrown = std::current_exception();
      }
      PyEval_SaveThread();
      lock.lock();
      job->done = true;
    }
  }

  const std::optional<std::string> failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<SyntaxJob>> jobs_;
  bool idle_ = false;  // the parser's thread waits for work
  // No thread of its own (the interpreter did not start, no thread could be started, or this
  // is a forked child, where only the thread that forked lives on): every parse runs on the
  // thread that asks for it.
  bool direct_ = false;
};

}  // namespace

void start_python() {
  ParserThread::get();
}

PendingSyntaxCheck::PendingSyntaxCheck(std::string source) : job_(std::make_shared<SyntaxJob>()) {
  job_->owned = std::move(source);
  ParserThread::get().submit(job_);
}

std::optional<PythonSyntaxError> PendingSyntaxCheck::wait() {
  if (!job_) {
    return std::nullopt;
  }
  ParserThread::get().wait(*job_);
  std::optional<PythonSyntaxError> error = std::move(job_->error);
  job_.reset();
  return error;
}

namespace {

// Whether `text` from `at` holds `word` followed by a character that ends a name.
bool starts_with_word(std::string_view text, std::size_t at, std::string_view word) {
  if (text.compare(at, word.size(), word) != 0) {
    return false;
  }
  const std::size_t after = at + word.size();
  if (after >= text.size()) {
    return true;
  }
  const auto c = static_cast<unsigned char>(text[after]);
  return !(std::isalnum(c) != 0 || c == '_' || c >= 0x80);
}

std::string_view three_quotes(char quote) {
  return quote == '"' ? R"(""")" : "'''";
}

// Whether a statement at the start of a line at `at` continues the statement before it:
// `else`, `elif`, `except` and `finally` end a compound statement begun above them.
bool continues_statement(std::string_view text, std::size_t at) {
  return starts_with_word(text, at, "else") || starts_with_word(text, at, "elif") ||
         starts_with_word(text, at, "except") || starts_with_word(text, at, "finally");
}

}  // namespace

std::vector<std::size_t> module_pieces(std::string_view text, std::size_t size) {
  std::vector<std::size_t> starts{0};
  // A lone CR is a line break to Python, which the cuts do not look for; and a module that
  // names the barry_as_FLUFL future import, under which a compiler reads `<>`, stays whole
  // too, out of caution (this parse reads `<>` as 3.11 does without it).
  if (text.size() <= size || text.find("barry_as_FLUFL") != std::string_view::npos) {
    return starts;
  }
  for (std::size_t at = text.find('\r'); at != std::string_view::npos;
       at = text.find('\r', at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] != '\n') {
      return starts;
    }
  }
  int depth = 0;           // brackets open
  char quote = 0;          // the quote of the string open, if any
  bool triple = false;     // whether that string is triple-quoted
  bool decorated = false;  // whether the last statement begun at column 0 was a decorator
  bool line_start = true;  // at the first byte of a line that no open construct continues
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (line_start) {
      line_start = false;
      const auto first = static_cast<unsigned char>(c);
      const bool statement = first != ' ' && first != '\t' && first != '\f' && first != '\v' &&
                             first != '#' && first != '\n' && first != '\r' && first != '\\';
      if (statement) {
        if (!decorated && at - starts.back() >= size && !continues_statement(text, at)) {
          starts.push_back(at);
        }
        decorated = c == '@';
      }
    }
    if (quote != 0) {
      if (c == '\\') {
        // The escaped character, a line break (CR LF) included, stays in the string.
        at += text.compare(at + 1, 2, "\r\n") == 0 ? std::size_t{2} : std::size_t{1};
      } else if (c == quote) {
        if (!triple) {
          quote = 0;
        } else if (text.compare(at, 3, three_quotes(quote)) == 0) {
          quote = 0;
          at += 2;
        }
      } else if (c == '\n' && !triple) {
        quote = 0;  // an unterminated string, which the parser rejects: its line ends it
        line_start = depth == 0;
      }
      continue;
    }
    switch (c) {
    case '#':
      at = std::min(text.find('\n', at), text.size()) - 1;
      break;
    case '\'':
    case '"':
      quote = c;
      triple = text.compare(at, 3, three_quotes(c)) == 0;
      at += triple ? 2 : 0;
      break;
    case '(':
    case '[':
    case '{':
      ++depth;
      break;
    case ')':
    case ']':
    case '}':
      --depth;
      break;
    case '\\':
      // A backslash before a line break joins the next line to this one.
      at += text.compare(at + 1, 2, "\r\n") == 0 ? std::size_t{2} : std::size_t{1};
      break;
    case '\n':
      line_start = depth == 0;
      break;
    default:
      break;
    }
  }
  return starts;
}

std::optional<PythonSyntaxError> check_python_syntax(const std::string& source) {
  // The caller waits, so the parser reads its text in place.
  const auto job = std::make_shared<SyntaxJob>();
  job->source = &source;
  ParserThread& thread = ParserThread::get();
  thread.submit(job);
  thread.wait(*job);
  return std::move(job->error);
}

bool parses_as_python(const std::string& text) {
  ParserThread& thread = ParserThread::get();
  if (thread.failure() || text.find('\0') != std::string::npos) {
    return false;
  }
  const PyGILState_STATE state = PyGILState_Ensure();
  const bool parsed = parse_verdict(text);
  PyGILState_Release(state);
  return parsed;
}

pid_t fork_with_python() {
  ParserThread& thread = ParserThread::get();
  if (thread.failure()) {
    const pid_t child = fork();
    if (child == 0) {
      thread.run_here();
    }
    return child;
  }
  // The parser's thread is idle across the fork, so that the child inherits no lock it held.
  // As os.fork does, the GIL and the import lock are held across it too, and the child's
  // interpreter keeps only the thread that forked.
  const std::unique_lock<std::mutex> idle = thread.idle();
  const PyGILState_STATE state = PyGILState_Ensure();
  PyOS_BeforeFork();
  const pid_t child = fork();
  if (child == 0) {
    PyOS_AfterFork_Child();
    thread.run_here();
    return 0;  // the GIL stays with this thread for the child's life
  }
  PyOS_AfterFork_Parent();
  PyGILState_Release(state);
  return child;
}

}  // namespace quillane::markdown
