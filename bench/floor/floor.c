/* The object floor, for the benchmarks only (never part of the module): the
 * cost of creating and freeing a 48-byte heap object that holds references to
 * two existing str objects, measured from C. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

typedef struct {
  PyObject_HEAD PyObject* first;
  PyObject* second;
  unsigned long long word;
  unsigned long long flag;
} Pair;

static void pair_dealloc(PyObject* o) {
  Pair* p = (Pair*)o;
  Py_DECREF(p->first);
  Py_DECREF(p->second);
  PyObject_Free(o);
}

static PyTypeObject PairType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "floor.Pair",
    .tp_basicsize = sizeof(Pair),
    .tp_dealloc = pair_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
};

/* run(n, a, b, batch): makes n objects in batches of `batch` (kept alive
 * together, as a list of rendered messages is), freeing each batch whole;
 * answers the seconds taken. */
static PyObject* run(PyObject* self, PyObject* args) {
  Py_ssize_t n, batch;
  PyObject *a, *b;
  if (!PyArg_ParseTuple(args, "nUUn", &n, &a, &b, &batch)) return NULL;
  if (batch < 1) batch = 1;
  PyObject** held = PyMem_Malloc(sizeof(PyObject*) * (size_t)batch);
  if (!held) return PyErr_NoMemory();
  double t0 = now();
  for (Py_ssize_t done = 0; done < n;) {
    Py_ssize_t k = n - done < batch ? n - done : batch;
    for (Py_ssize_t i = 0; i < k; ++i) {
      Pair* p = (Pair*)PyObject_Malloc(sizeof(Pair));
      if (!p) {
        for (Py_ssize_t j = 0; j < i; ++j) Py_DECREF(held[j]);
        PyMem_Free(held);
        return PyErr_NoMemory();
      }
      PyObject_Init((PyObject*)p, &PairType);
      Py_INCREF(a);
      Py_INCREF(b);
      p->first = a;
      p->second = b;
      p->word = (unsigned long long)i;
      p->flag = 0;
      held[i] = (PyObject*)p;
    }
    for (Py_ssize_t i = 0; i < k; ++i) Py_DECREF(held[i]);
    done += k;
  }
  double t1 = now();
  PyMem_Free(held);
  return PyFloat_FromDouble(t1 - t0);
}

static PyMethodDef methods[] = {{"run", run, METH_VARARGS, NULL}, {NULL, NULL, 0, NULL}};
static struct PyModuleDef module = {PyModuleDef_HEAD_INIT, "floor", NULL, -1, methods};

PyMODINIT_FUNC PyInit_floor(void) {
  if (sizeof(Pair) != 48) {
    PyErr_SetString(PyExc_RuntimeError, "the floor object must be 48 bytes");
    return NULL;
  }
  if (PyType_Ready(&PairType) < 0) return NULL;
  return PyModule_Create(&module);
}
