/* The floor of a syntax check: the interpreter started plainly (isolated, no site, core
 * start-up only, warnings ignored, the codec registry's placeholder, the cycle collector off;
 * the import system installed, which quillane skips, and CPython's own PyMem_Malloc, which
 * quillane replaces; a position-independent executable), then one _PyParser_ASTFromString of
 * each file into an arena, nothing else.
 * Linked against the same static libpython; prints nothing and exits with 1 when a file does
 * not parse or cannot be read. Usage: quillane_floor FILE... */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define Py_BUILD_CORE 1
#include <internal/pycore_ast.h>
#include <internal/pycore_parser.h>
#include <internal/pycore_pyarena.h>

#include <stdio.h>
#include <stdlib.h>

/* The built-in modules quillane keeps (python_check.cpp), so that the archive's table and the
 * extension modules it names stay out of the link as they do there. */
PyObject *PyInit_atexit(void), *PyInit_faulthandler(void), *PyInit_posix(void),
    *PyInit__signal(void), *PyInit__tracemalloc(void), *PyInit__codecs(void),
    *PyInit__collections(void), *PyInit_errno(void), *PyInit__io(void),
    *PyInit_itertools(void), *PyInit__sre(void), *PyInit__thread(void), *PyInit_time(void),
    *PyInit__weakref(void), *PyInit__abc(void), *PyInit__functools(void),
    *PyInit__locale(void), *PyInit__operator(void), *PyInit__stat(void),
    *PyInit__symtable(void), *PyInit_pwd(void), *PyInit_unicodedata(void),
    *PyMarshal_Init(void), *PyInit__ast(void), *PyInit__tokenize(void), *PyInit_gc(void),
    *_PyWarnings_Init(void), *PyInit__string(void);

struct _inittab _PyImport_Inittab[] = {
    {"atexit", PyInit_atexit},       {"faulthandler", PyInit_faulthandler},
    {"posix", PyInit_posix},         {"_signal", PyInit__signal},
    {"_tracemalloc", PyInit__tracemalloc}, {"_codecs", PyInit__codecs},
    {"_collections", PyInit__collections}, {"errno", PyInit_errno},
    {"_io", PyInit__io},             {"itertools", PyInit_itertools},
    {"_sre", PyInit__sre},           {"_thread", PyInit__thread},
    {"time", PyInit_time},           {"_weakref", PyInit__weakref},
    {"_abc", PyInit__abc},           {"_functools", PyInit__functools},
    {"_locale", PyInit__locale},     {"_operator", PyInit__operator},
    {"_stat", PyInit__stat},         {"_symtable", PyInit__symtable},
    {"pwd", PyInit_pwd},             {"unicodedata", PyInit_unicodedata},
    {"marshal", PyMarshal_Init},     {"_imp", PyInit__imp},
    {"_ast", PyInit__ast},           {"_tokenize", PyInit__tokenize},
    {"builtins", NULL},              {"sys", NULL},
    {"gc", PyInit_gc},               {"_warnings", _PyWarnings_Init},
    {"_string", PyInit__string},     {NULL, NULL},
};

static char *read_file(const char *name) {
  FILE *file = fopen(name, "rb");
  if (file == NULL || fseek(file, 0, SEEK_END) != 0) {
    return NULL;
  }
  const long size = ftell(file);
  char *text = size < 0 ? NULL : malloc((size_t)size + 1);
  if (text == NULL || fseek(file, 0, SEEK_SET) != 0 ||
      fread(text, 1, (size_t)size, file) != (size_t)size) {
    free(text);
    fclose(file);
    return NULL;
  }
  text[size] = '\0';
  fclose(file);
  return text;
}

int main(int argc, char **argv) {
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  config.site_import = 0;
  config.install_signal_handlers = 0;
  config.write_bytecode = 0;
  config.pathconfig_warnings = 0;
  config.parse_argv = 0;
  config._init_main = 0;
  const PyStatus status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    return 2;
  }
  PyObject *warnings = PyImport_ImportModule("_warnings");
  PyObject *filters = warnings ? PyObject_GetAttrString(warnings, "filters") : NULL;
  PyObject *entry = Py_BuildValue("(sOOOi)", "ignore", Py_None, PyExc_Warning, Py_None, 0);
  if (filters && entry && PyList_Check(filters)) {
    PyList_Insert(filters, 0, entry);
    Py_XDECREF(PyObject_CallMethod(warnings, "_filters_mutated", NULL));
  }
  Py_XDECREF(entry);
  Py_XDECREF(filters);
  Py_XDECREF(warnings);
  PyErr_Clear();
  if (PyImport_AddModule("encodings") != NULL) {
    Py_XDECREF(PyCodec_LookupError("strict"));
    PyDict_DelItemString(PyImport_GetModuleDict(), "encodings");
  }
  PyErr_Clear();
  PyGC_Disable();

  PyObject *filename = PyUnicode_FromString("");
  int failed = 0;
  for (int k = 1; k < argc; ++k) {
    char *text = read_file(argv[k]);
    PyArena *arena = _PyArena_New();
    PyCompilerFlags flags = {PyCF_ONLY_AST | PyCF_IGNORE_COOKIE | PyCF_SOURCE_IS_UTF8,
                             PY_MINOR_VERSION};
    if (text == NULL || arena == NULL ||
        _PyParser_ASTFromString(text, filename, Py_file_input, &flags, arena) == NULL) {
      PyErr_Clear();
      failed = 1;
    }
    if (arena != NULL) {
      _PyArena_Free(arena);
    }
    free(text);
  }
  return failed;
}
