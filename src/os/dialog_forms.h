// The runner's own dialog forms, for what SDL's message boxes cannot do: a
// form of text lines (the text-entry and login dialogs) and a folder
// browser (the open and save dialogs). A form takes key, text and click
// inputs and lays itself out as boxes and texts in the window; the platform
// layer feeds it events and a drawing hook shows it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace os {

// One input a form takes, translated from the window's events.
struct FormInput {
  enum Kind { kText, kBackspace, kEnter, kEscape, kTab, kUp, kDown, kClick };
  Kind kind = kText;
  std::string text;  // kText: UTF-8
  int x = 0, y = 0;  // kClick: window pixels
};

enum class FormState { kOpen, kAccepted, kCancelled };

// One box of the laid-out form, drawn in order: a box with its text.
struct FormItem {
  enum Kind { kPanel, kLabel, kField, kFocusedField, kButton, kRow, kSelectedRow };
  Kind kind = kLabel;
  int x = 0, y = 0, w = 0, h = 0;
  std::string text;
};

struct FormView {
  std::string title;
  std::vector<FormItem> items;
};

// The most bytes a form's line of text holds (the dialogs' answer buffers
// hold this many and a terminator).
constexpr size_t kFormTextBytes = 8193;

// Removes the last UTF-8 character of the text (a whole sequence).
void Utf8PopBack(std::string* text);
// Cuts the text to at most limit bytes, never inside a UTF-8 character.
void Utf8Cut(std::string* text, size_t limit);
// The text with every line end (CR, LF or CR LF) as one LF.
std::string LineFeeds(const char* text);

// Lines of text with two buttons, the first accepting (Enter too) and the
// second cancelling (Escape too); the focused line takes typed text up to
// kFormTextBytes, whole characters only. A hidden line (a password) shows one
// '*' per byte. The prompt may run over several lines; the title and the
// prompt are cut to kFormTextBytes like the lines.
//
// A form without lines may ask a question (Yes and No: Escape does nothing)
// or show a message (OK only: Enter or a click on it).
class TextForm {
 public:
  struct Line {
    std::string label;
    std::string text;
    bool hidden = false;
  };
  enum class Buttons { kOkCancel, kYesNo, kOk };
  TextForm(std::string title, std::string prompt, std::vector<Line> lines, Buttons buttons = Buttons::kOkCancel);

  FormState Take(const FormInput& input);
  // The form laid out for the window. The layout is kept: later views for
  // the same window size only bring the lines' fields up to date.
  FormView View(int windowWidth, int windowHeight) const;
  const std::vector<Line>& Lines() const { return lines_; }
  int Focus() const { return focus_; }
  // How many times the whole form (its prompt with it) has been laid out.
  int Layouts() const { return layouts_; }

 private:
  std::string title_;
  std::vector<std::string> prompt_;  // its lines
  std::vector<Line> lines_;
  Buttons buttons_;
  int focus_ = 0;
  // The last view (its items are where clicks land), the window size it was
  // laid out for, and where each line's field is among its items.
  mutable FormView view_;
  mutable int viewWidth_ = -1, viewHeight_ = -1;
  mutable std::vector<size_t> fieldItems_;
  mutable int layouts_ = 0;
};

// A folder's sub-folders and the files its filter lets through, a name line
// and OK and Cancel. Enter on a folder (or a click on it) opens it, ".."
// goes up; a file chosen from the list fills the name line; Tab moves
// between the list and the name line; OK takes the folder and the name.
class FileForm {
 public:
  struct Entry {
    std::string name;
    bool folder = false;
  };
  // filter: pairs of a description and patterns ("Text|*.txt;*.ini|..."),
  // the first pair's patterns apply; none or "*.*" shows every file. An
  // open dialog's form (mustExist) takes only a name of an existing file.
  FileForm(std::string title, const std::string& folder, const std::string& name, const std::string& filter,
           bool mustExist = false);

  FormState Take(const FormInput& input);
  FormView View(int windowWidth, int windowHeight) const;
  // The folder and the name joined; valid once accepted.
  std::string Chosen() const;
  const std::string& Folder() const { return folder_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  int Selected() const { return selected_; }
  const std::string& Name() const { return name_; }

  static constexpr int kRowsShown = 12;

 private:
  void Open(const std::string& folder);
  void Choose(int index);
  bool Shows(const std::string& file) const;
  FormState Accept() const;

  std::string title_, folder_, name_;
  std::vector<std::string> patterns_;
  std::vector<Entry> entries_;
  int selected_ = 0;
  int first_ = 0;  // the first row shown
  bool nameFocused_ = false;
  bool mustExist_ = false;
  mutable std::vector<FormItem> placed_;
};

// Draws a form's view in the runner's window; set by the runner, unset (no
// drawing) in tests that only drive the forms.
extern void (*g_DrawForm)(const FormView& view);

}  // namespace os
