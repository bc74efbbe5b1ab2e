/*
 * Parses ini text into two levels of singly linked lists owned by IniFile: sections, each with its
 * keys, both added at the front. The constructor or LoadFromString fills text_. Parse then walks
 * it with pos_ and lineCount_ through SkipBlanks, ReadSectionHeader and ReadKey, and drops the
 * text when done. Lookups walk the lists comparing names exactly, case included. Edits set dirty_,
 * and Save renders the lists in one quoted CR LF layout, writing through LoadSave_WriteFile only
 * when dirty and named.
 */
#include "files/ini_file.h"

#include "files/loadsave.h"

#include <cstdlib>
#include <cstring>

namespace {

// '#' and ';' count as blanks so that SkipBlanks, on meeting one, drops the rest of that line as a
// comment.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';'; }

}  // namespace

IniFile::IniFile(const char* fileName, bool loadNow) {
  if (fileName) {
    fileName_ = fileName;
    hasName_ = true;
  }
  (void)loadNow;  // both forms read the file before parsing
  if (!hasName_) return;
  int32_t size = 0;
  char* data = nullptr;
  // A copy in the save area hides the program folder's copy.
  if (LoadSave_SaveFileExists(fileName_.c_str())) {
    data = LoadSave_ReadSaveFile(fileName_.c_str(), &size);
  } else if (LoadSave_BundleFileExists(fileName_.c_str())) {
    data = LoadSave_ReadBundleFile(fileName_.c_str(), &size);
  }
  if (data) {
    // A negative size gives empty text rather than a bad length.
    text_.assign(data, size_t(size > 0 ? size : 0));
    hasText_ = true;
    LoadSave_FreeBlock(data);
  }
  // Runs even with no data; Parse then finds no text and the lists stay empty.
  Parse();
}

IniFile::IniFile() = default;

// Destruction frees the lists but never saves.
IniFile::~IniFile() { Clear(); }

void IniFile::Clear() {
  while (sections_) {
    IniSection* s = sections_;
    sections_ = s->next;
    while (s->keys) {
      IniKey* k = s->keys;
      s->keys = k->next;
      delete k;
    }
    delete s;
  }
}

// The lists are not cleared first, so newly parsed sections go in front of those already held.
void IniFile::LoadFromString(const char* text) {
  text_ = text ? text : "";
  hasText_ = true;
  Parse();
}

void IniFile::SkipBlanks() {
  const size_t n = text_.size();
  while (pos_ < n && IsBlank(text_[pos_])) {
    char c = text_[pos_];
    // A comment takes its own line end (CR, LF or CR LF) with it and counts as one line.
    if (c == '#' || c == ';') {
      while (pos_ < n && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
      if (pos_ < n && text_[pos_] == '\r') ++pos_;
      if (pos_ < n && text_[pos_] == '\n') ++pos_;
      ++lineCount_;
    } else {
      // Outside comments only LF counts a line, so bare CR line ends never raise lineCount_ here.
      if (c == '\n') ++lineCount_;
      ++pos_;
    }
  }
}

bool IniFile::ReadSectionHeader() {
  // At a '['; the name runs to the next ']', line ends included.
  size_t close = text_.find(']', pos_ + 1);
  if (close == std::string::npos) return false;
  IniSection* s = new IniSection;
  // The name is taken as it stands: "[ Main ]" is the section " Main ".
  s->name = text_.substr(pos_ + 1, close - pos_ - 1);
  s->next = sections_;
  sections_ = s;
  pos_ = close + 1;
  return true;
}

// Returns true with *out set when a key was read, true with *out null when
// there was no key here, false when the text ended the parse.
bool IniFile::ReadKey(IniKey** out) {
  *out = nullptr;
  const size_t n = text_.size();
  SkipBlanks();
  // Returning true with no key lets Parse tell a new header from the end of the text.
  if (pos_ >= n || text_[pos_] == '[') return true;
  // The '=' is searched from here on, across line ends.
  size_t eq = text_.find('=', pos_);
  if (eq == std::string::npos) {
    // With no further '=', the rest holds no key and the parse ends.
    pos_ = n;
    return false;
  }
  size_t nameEnd = eq;
  while (nameEnd > pos_ && IsBlank(text_[nameEnd - 1])) --nameEnd;
  std::string name = text_.substr(pos_, nameEnd - pos_);
  pos_ = eq + 1;
  const int linesBefore = lineCount_;
  // This also swallows a comment, so "key= ; note" ending its line drops the key, as a bare "key="
  // does.
  SkipBlanks();
  // A value must start on the line of its '='.
  if (lineCount_ != linesBefore) return true;
  std::string value;
  if (pos_ < n && (text_[pos_] == '"' || text_[pos_] == '\'')) {
    const char quote = text_[pos_++];
    // A quoted value runs to its closing quote or the line end, whichever comes first.
    size_t start = pos_;
    while (pos_ < n && text_[pos_] != quote && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    value = text_.substr(start, pos_ - start);
    // The rest of the line after the closing quote is dropped: name="a;b" # x gives a;b.
    if (pos_ < n && text_[pos_] == quote) {
      while (pos_ < n && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    }
  } else {
    // An unquoted value stops at '#' or ';' and loses trailing spaces and tabs: "size = 10 ; px"
    // gives "10".
    size_t start = pos_;
    while (pos_ < n && text_[pos_] != '\r' && text_[pos_] != '\n' && text_[pos_] != '#' && text_[pos_] != ';') ++pos_;
    size_t end = pos_;
    while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) --end;
    value = text_.substr(start, end - start);
  }
  IniKey* k = new IniKey;
  k->name = std::move(name);
  k->value = std::move(value);
  *out = k;
  return true;
}

bool IniFile::Parse() {
  if (!hasText_) return false;
  pos_ = 0;
  lineCount_ = 0;
  if (text_.size() >= 3 && (unsigned char)text_[0] == 0xEF && (unsigned char)text_[1] == 0xBB &&
      (unsigned char)text_[2] == 0xBF) {
    pos_ = 3;
  }
  SkipBlanks();
  // Everything before the first '[' is skipped, keys included; text with no '[' gives no sections
  // but still returns true.
  size_t first = text_.find('[', pos_);
  bool ok = first != std::string::npos;
  if (ok) {
    pos_ = first;
    ok = ReadSectionHeader();
  }
  while (ok && pos_ < text_.size()) {
    IniKey* key = nullptr;
    if (!ReadKey(&key)) break;
    if (key) {
      // The key joins the section read last, which sits at the front of sections_.
      key->next = sections_->keys;
      sections_->keys = key;
    } else if (pos_ < text_.size() && text_[pos_] == '[') {
      if (!ReadSectionHeader()) break;
    }
    // Otherwise the key was dropped (its value was not on its line): go on.
  }
  // The text is not kept, so a second Parse returns false.
  text_.clear();
  hasText_ = false;
  return true;
}

IniSection* IniFile::FindSection(const char* section) const {
  if (!section) return nullptr;
  // The first match is the section added last.
  for (IniSection* s = sections_; s; s = s->next)
    if (s->name == section) return s;
  return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const {
  IniSection* s = FindSection(section);
  if (!s || !key) return nullptr;
  for (IniKey* k = s->keys; k; k = k->next)
    if (k->name == key) return k;
  return nullptr;
}

const char* IniFile::GetString(const char* section, const char* key, const char* def) const {
  IniKey* k = FindKey(section, key);
  return k ? k->value.c_str() : def;
}

int IniFile::GetInt(const char* section, const char* key, int def) const {
  IniKey* k = FindKey(section, key);
  // atoi stops at the first non-digit: "12px" gives 12, and "abc" gives 0 rather than def.
  return k ? std::atoi(k->value.c_str()) : def;
}

void IniFile::WriteString(const char* section, const char* key, const char* value) {
  // dirty_ is set before any check, so even a refused call or a command marks the ini as changed.
  dirty_ = true;
  // This section is never stored. INI_FILE_FLUSH = NOW runs Save, which writes because dirty_ is
  // already set.
  if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0) Save();
    return;
  }
  if (!section || !key) return;
  IniKey* k = FindKey(section, key);
  if (!k) {
    IniSection* s = FindSection(section);
    if (!s) {
      s = new IniSection;
      s->name = section;
      s->next = sections_;
      sections_ = s;
    }
    k = new IniKey;
    k->name = key;
    k->next = s->keys;
    s->keys = k;
  }
  // A null value stores an empty string, and an existing key keeps its place in the list.
  k->value = value ? value : "";
}

void IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return;
  // Walking the link fields removes a match without a separate previous pointer; only the first
  // match goes.
  for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
    if ((*link)->name == key) {
      IniKey* gone = *link;
      *link = gone->next;
      delete gone;
      // dirty_ changes only when something was removed.
      dirty_ = true;
      return;
    }
  }
}

void IniFile::DeleteSection(const char* section) {
  if (!section) return;
  for (IniSection** link = &sections_; *link; link = &(*link)->next) {
    if ((*link)->name == section) {
      IniSection* gone = *link;
      *link = gone->next;
      while (gone->keys) {
        IniKey* k = gone->keys;
        gone->keys = k->next;
        delete k;
      }
      delete gone;
      dirty_ = true;
      return;
    }
  }
}

std::string IniFile::Save() {
  std::string out;
  for (IniSection* s = sections_; s; s = s->next) {
    // Sections and keys come out front first, the reverse of reading order, and every value is
    // quoted. Section A with x = 1 gives "[A]\r\nx=\"1\"\r\n".
    out += "[" + s->name + "]\r\n";
    for (IniKey* k = s->keys; k; k = k->next) out += k->name + "=\"" + k->value + "\"\r\n";
  }
  // The text is returned even when nothing is written, and an ini with no name keeps dirty_ set.
  if (dirty_ && hasName_) {
    LoadSave_WriteFile(fileName_.c_str(), out.data(), int32_t(out.size()));
    dirty_ = false;
  }
  return out;
}
