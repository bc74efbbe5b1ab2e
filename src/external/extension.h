// Extension packages: named groups of library files whose declared functions
// scripts call by name (ids 500000 + the function's own id), with an
// initialisation function run when the game starts and a finalisation
// function run when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/image_records.h"

struct RValue;
class CExtensionPackage;

class CExtensionFunction {
 public:
  std::string name;
  std::string externalName;  // the symbol in the library
  int32_t kind = 0;
  int32_t id = 0;
  int32_t argCount = -1;
  int32_t argKinds[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int32_t resultKind = 2;
  bool present = false;  // read from the image (not an empty place)
  CExtensionPackage* owner = nullptr;
};

class CExtensionConstant {
 public:
  std::string name;
  std::string value;
};

class CExtensionFile {
 public:
  std::string fileName;
  int32_t kind = 0;
  std::string initName;
  std::string finalName;
  std::vector<std::unique_ptr<CExtensionFunction>> functions;
  std::vector<std::unique_ptr<CExtensionConstant>> constants;

  // The first function named exactly name, or null.
  CExtensionFunction* FindFunction(const char* name) const;
};

class CExtensionPackage {
 public:
  // Named "temp<n>" with a number below 999 from the engine's generator.
  CExtensionPackage();
  std::string name;
  std::string second;
  std::string third;
  std::vector<std::unique_ptr<CExtensionFile>> files;

  CExtensionFunction* FindFunction(const char* name) const;
};

// Reads the packages of the EXTN chunk (replacing any read before).
void Extension_Load(const std::vector<ExtnPackageRecord>& records);
// Drops the runner's own package, defines the constants and binds every
// function to its library. Installs the name lookup and the call entry.
bool Extension_Prepare();
// The id of the first function named exactly name over the kept packages.
int32_t ExtensionFunctionIndex(const char* name);
// True when id names a library function, which was called.
bool Extension_CallFunction(int32_t id, int32_t argc, const RValue* args, RValue* result);
bool Extension_CallById(int32_t id, int32_t argc, const RValue* args, RValue* result);
// The initialisation (finalisation) functions of every file in order; false
// (after a fatal report) at the first that is missing or fails.
bool CallExtensionInits();
bool CallExtensionFinals();
// Forgets every package and table (the end of a run).
void Extension_Free();

// For tests and diagnostics.
int32_t Extension_PackageCount();
const CExtensionPackage* Extension_Package(int32_t index);
int32_t Extension_LargestId();
// The table entries of an id: DLL handle and kind (-1 when none).
int32_t Extension_HandleOf(int32_t id);
int32_t Extension_KindOf(int32_t id);
