// A small library for the external-call tests: one function per calling
// shape, each answering with something that shows where every argument
// arrived.
#include <cstdio>
#include <cstring>

namespace {
char g_Text[512];
int g_Calls = 0;
using PostFn = void (*)(int, int);
using CreateFn = int (*)(int, ...);
using AddRealFn = void (*)(int, const char*, double);
using AddTextFn = void (*)(int, const char*, const char*);
PostFn g_Post = nullptr;
CreateFn g_Create = nullptr;
AddRealFn g_AddReal = nullptr;
AddTextFn g_AddText = nullptr;
}  // namespace

extern "C" {

double lib_add(double a, double b) { return a + b; }
double lib_none() { return 42.0; }
const char* lib_hello() { return "hello"; }
const char* lib_null_text() { return nullptr; }

const char* lib_join(const char* a, const char* b) {
  std::snprintf(g_Text, sizeof g_Text, "%s+%s", a ? a : "(null)", b ? b : "(null)");
  return g_Text;
}

// Mixed kinds in every order the tests use: the text's length and the
// real land in different decimal places.
double lib_text_real(const char* s, double d) { return (s ? double(std::strlen(s)) : -1.0) * 1000.0 + d; }
double lib_real_text(double d, const char* s) { return (s ? double(std::strlen(s)) : -1.0) * 1000.0 + d; }
const char* lib_mixed4(double a, const char* b, double c, const char* d) {
  std::snprintf(g_Text, sizeof g_Text, "%g|%s|%g|%s", a, b ? b : "(null)", c, d ? d : "(null)");
  return g_Text;
}
double lib_is_null(const char* s) { return s == nullptr ? 1.0 : 0.0; }

// Each argument weighted by its position, so a misplaced one shows.
double lib_sum16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                 double a9, double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
  const double v[16] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
  double sum = 0;
  for (int i = 0; i < 16; ++i) sum += double(i + 1) * v[i];
  return sum;
}
const char* lib_text5(double a, double b, double c, double d, double e) {
  std::snprintf(g_Text, sizeof g_Text, "%g,%g,%g,%g,%g", a, b, c, d, e);
  return g_Text;
}

// Counts calls, to show whether library code ran.
double lib_bump() { return double(++g_Calls); }
double lib_calls() { return double(g_Calls); }

void RegisterCallbacks(void* post, void* create, void* addReal, void* addText) {
  g_Post = reinterpret_cast<PostFn>(post);
  g_Create = reinterpret_cast<CreateFn>(create);
  g_AddReal = reinterpret_cast<AddRealFn>(addReal);
  g_AddText = reinterpret_cast<AddTextFn>(addText);
}

// Posts an asynchronous event of the given subtype whose map holds
// "value", "name" and "extra"; answers the map's index.
double lib_post(double subtype, const char* name) {
  if (!g_Create || !g_Post) return -1.0;
  const int map = g_Create(2, "value", 7.5, static_cast<const char*>(nullptr), "name", 0.0, name);
  g_AddReal(map, "extra", 3.0);
  g_AddText(map, "note", "posted");
  g_Post(map, int(subtype));
  return double(map);
}

}  // extern "C"
