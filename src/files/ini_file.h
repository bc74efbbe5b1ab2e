// The engine's ini files: named sections of key = value pairs. The reader is
// forgiving (comments, quotes, blanks); the writer always produces one layout.
// Both lists grow at the front, so the last occurrence of a name wins.
#pragma once

#include <string>

struct IniKey {
  IniKey* next = nullptr;
  std::string name;
  std::string value;
};

struct IniSection {
  IniSection* next = nullptr;
  IniKey* keys = nullptr;
  std::string name;
};

class IniFile {
 public:
  // Reads the named file (save area first, then the program folder). A file
  // that cannot be read gives an empty ini that is still written on save.
  IniFile(const char* fileName, bool loadNow);
  // An unnamed ini for text given as a string; never written to disk.
  IniFile();
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  void LoadFromString(const char* text);
  // Builds the lists from the held text; false when there was no text.
  bool Parse();

  IniSection* FindSection(const char* section) const;
  IniKey* FindKey(const char* section, const char* key) const;
  // Alias kept for callers that ask for "the key record".
  IniKey* GetKey(const char* section, const char* key) const { return FindKey(section, key); }
  const char* GetString(const char* section, const char* key, const char* def) const;
  int GetInt(const char* section, const char* key, int def) const;

  void WriteString(const char* section, const char* key, const char* value);
  void DeleteKey(const char* section, const char* key);
  void DeleteSection(const char* section);

  // The whole file in the written layout; writes it to the save area first
  // when it changed and has a name.
  std::string Save();

  bool HasName() const { return hasName_; }
  const std::string& FileName() const { return fileName_; }
  bool Dirty() const { return dirty_; }

 private:
  void Clear();
  bool ReadKey(IniKey** out);
  bool ReadSectionHeader();
  void SkipBlanks();

  std::string fileName_;
  bool hasName_ = false;
  IniSection* sections_ = nullptr;
  std::string text_;
  bool hasText_ = false;
  size_t pos_ = 0;
  int lineCount_ = 0;
  bool dirty_ = false;
};
