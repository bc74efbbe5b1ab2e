/*
 * Implements the two forms: each Take applies one input to the form's state and answers whether it
 * is still open, accepted or cancelled, and each View lays the form out as a FormView. The items
 * placed by the latest View are also what Take tests clicks against, so a click lands on what was
 * last drawn, and before any View it hits nothing. The UTF-8 and line-end helpers keep every text
 * a form holds within kFormTextBytes and on whole characters. FileForm reads its listing from the
 * file system each time it opens a folder.
 */
#include "os/dialog_forms.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace os {

// Null until the runner sets it; nothing here calls it.
void (*g_DrawForm)(const FormView& view) = nullptr;

namespace {

// Layout sizes in window pixels, shared by both forms' views.
constexpr int kRowHeight = 20;
constexpr int kFieldHeight = 22;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kMargin = 10;
constexpr int kPanelWidth = 480;
constexpr const char* kOk = "OK";
constexpr const char* kCancel = "Cancel";

bool Inside(const FormItem& item, int x, int y) {
  return x >= item.x && x < item.x + item.w && y >= item.y && y < item.y + item.h;
}

// The panel centred in the window, as wide as it can be up to its width.
FormItem Panel(int windowWidth, int windowHeight, int height) {
  FormItem p;
  p.kind = FormItem::kPanel;
  // The width is the window less its margins, held between 160 and 480: a 300-wide window gets
  // 280, while a 100-wide one still gets 160, which x = -30 centres so it reaches past both edges.
  p.w = std::min(kPanelWidth, std::max(windowWidth - 2 * kMargin, 160));
  p.h = height;
  p.x = (windowWidth - p.w) / 2;
  // Clamped at 0 so that a panel taller than the window starts at its top.
  p.y = std::max(0, (windowHeight - height) / 2);
  return p;
}

// Starts a view: the panel of the given height with the title on its first
// row; *x and *w are where the rows go, *y the row after the title.
FormItem BeginView(FormView* view, const std::string& title, int windowWidth, int windowHeight, int height, int* x,
                   int* y, int* w) {
  view->title = title;
  const FormItem panel = Panel(windowWidth, windowHeight, height);
  view->items.push_back(panel);
  *x = panel.x + kMargin;
  *w = panel.w - 2 * kMargin;
  *y = panel.y + kMargin;
  view->items.push_back({FormItem::kLabel, *x, *y, *w, kRowHeight, title});
  *y += kRowHeight;
  return panel;
}

// Which of the placed items of the two kinds (counted in order) lies under
// the point; -1 when none.
int IndexAt(const std::vector<FormItem>& placed, FormItem::Kind a, FormItem::Kind b, int x, int y) {
  // n counts only items of the two kinds, so the answer is an index among fields, rows or buttons
  // in the order they were placed.
  int n = 0;
  for (const FormItem& item : placed) {
    if (item.kind != a && item.kind != b) continue;
    if (Inside(item, x, y)) return n;
    ++n;
  }
  return -1;
}

// The buttons right-aligned on one row, in the order given.
void AddButtons(FormView* view, const FormItem& panel, int y, const std::vector<const char*>& labels) {
  // For a panel at x 0 and 480 wide with two buttons: 480 - 10 - 2 * 90 + 10 = 300, so they sit at
  // 300 and 390 and the last ends at 470, one margin from the right edge.
  int x = panel.x + panel.w - kMargin - int(labels.size()) * (kButtonWidth + kMargin) + kMargin;
  for (const char* label : labels) {
    view->items.push_back({FormItem::kButton, x, y, kButtonWidth, kButtonHeight, label});
    x += kButtonWidth + kMargin;
  }
}

// Which button of the view a click hit, counted in order; -1 none.
int ButtonAt(const std::vector<FormItem>& placed, int x, int y) {
  return IndexAt(placed, FormItem::kButton, FormItem::kButton, x, y);
}

std::string Parent(const std::string& folder) {
  // Searching from size - 2 ignores a trailing slash: "/a/b" gives "/a", while "/a" (slash at 0)
  // and any one-byte folder give "/".
  if (folder.size() <= 1) return "/";
  const size_t slash = folder.find_last_of('/', folder.size() - 2);
  return slash == std::string::npos || slash == 0 ? "/" : folder.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  // Avoids a doubled slash when the folder is "/" or already ends in one.
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

void Utf8PopBack(std::string* text) {
  // For "aé" (61 C3 A9) the scan steps back from A9 to C3 and erases from there, leaving "a"; a
  // text of continuation bytes only is emptied.
  if (text->empty()) return;
  size_t at = text->size() - 1;
  // Continuation bytes (10xxxxxx) belong to the lead byte before them.
  while (at > 0 && (static_cast<unsigned char>((*text)[at]) & 0xC0) == 0x80) --at;
  text->erase(at);
}

void Utf8Cut(std::string* text, size_t limit) {
  if (text->size() <= limit) return;
  // Cutting "aé" at 2 lands on A9, a continuation byte, so the cut moves back to 1 and leaves "a".
  size_t at = limit;
  // The byte at the cut starts the first character left out unless it
  // continues one.
  while (at > 0 && (static_cast<unsigned char>((*text)[at]) & 0xC0) == 0x80) --at;
  text->erase(at);
}

// "a\r\nb\rc" becomes "a\nb\nc": a CR before an LF is dropped and a lone CR turns into an LF; null
// reads as empty.
std::string LineFeeds(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '\r') out += *p;
    else if (p[1] != '\n') out += '\n';
  }
  return out;
}

// ---- text lines ----

TextForm::TextForm(std::string title, std::string prompt, std::vector<Line> lines, Buttons buttons)
    : title_(std::move(title)), lines_(std::move(lines)), buttons_(buttons) {
  // A game may pass any length; what a form shows is held to what a line
  // holds, so that laying it out and drawing it stay cheap.
  Utf8Cut(&title_, kFormTextBytes);
  // Cut before splitting, so the limit holds for the whole prompt, not per row.
  Utf8Cut(&prompt, kFormTextBytes);
  const std::string text = LineFeeds(prompt.c_str());
  // Running to at == size makes a trailing LF give a final empty row ("a\n" gives "a" and ""); an
  // empty prompt gives no rows.
  for (size_t at = 0; !text.empty() && at <= text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    prompt_.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (Line& line : lines_) Utf8Cut(&line.text, kFormTextBytes);
}

FormState TextForm::Take(const FormInput& input) {
  const bool question = buttons_ == Buttons::kYesNo, message = buttons_ == Buttons::kOk;
  // focus_ indexes lines_; a form with no lines has no line to type into.
  Line* line = lines_.empty() ? nullptr : &lines_[size_t(focus_)];
  const int count = int(lines_.size());
  switch (input.kind) {
    case FormInput::kText:
      if (!line) return FormState::kOpen;
      // Whole characters while they fit; line ends never enter a one-line
      // field.
      for (size_t at = 0, next; at < input.text.size(); at = next) {
        // next skips the continuation bytes, so each step covers one whole character.
        next = at + 1;
        while (next < input.text.size() && (static_cast<unsigned char>(input.text[next]) & 0xC0) == 0x80) ++next;
        if (input.text[at] == '\n' || input.text[at] == '\r') continue;
        // The first character that does not fit ends the loop, dropping the rest of the pasted
        // text.
        if (line->text.size() + (next - at) > kFormTextBytes) break;
        line->text.append(input.text, at, next - at);
      }
      return FormState::kOpen;
    case FormInput::kBackspace:
      if (line) Utf8PopBack(&line->text);
      return FormState::kOpen;
    case FormInput::kTab:
    case FormInput::kDown:
      if (count > 0) focus_ = (focus_ + 1) % count;
      return FormState::kOpen;
    case FormInput::kUp:
      // Adding count keeps the sum positive: focus 0 of 3 lines moves to 2.
      if (count > 0) focus_ = (focus_ + count - 1) % count;
      return FormState::kOpen;
    // Enter accepts every kind of form, a question's Yes included.
    case FormInput::kEnter: return FormState::kAccepted;
    // A question or a message is answered only by its buttons.
    case FormInput::kEscape: return question || message ? FormState::kOpen : FormState::kCancelled;
    case FormInput::kClick: {
      const int button = ButtonAt(view_.items, input.x, input.y);
      // The first button (OK or Yes) accepts; any other cancels.
      if (button >= 0) return button == 0 ? FormState::kAccepted : FormState::kCancelled;
      const int field = IndexAt(view_.items, FormItem::kField, FormItem::kFocusedField, input.x, input.y);
      // Fields are placed in the order of lines_, so the field index is the line index.
      if (field >= 0) focus_ = field;
      return FormState::kOpen;
    }
  }
  return FormState::kOpen;
}

FormView TextForm::View(int windowWidth, int windowHeight) const {
  const auto fieldKind = [this](size_t i) { return int(i) == focus_ ? FormItem::kFocusedField : FormItem::kField; };
  const auto fieldText = [](const Line& line) {
    return line.hidden ? std::string(line.text.size(), '*') : line.text;
  };
  // Same window size: only the field items named by fieldItems_ take the new focus and text, and
  // layouts_ stays as it is.
  if (windowWidth == viewWidth_ && windowHeight == viewHeight_) {
    for (size_t i = 0; i < lines_.size(); ++i) {
      FormItem& field = view_.items[fieldItems_[i]];
      field.kind = fieldKind(i);
      field.text = fieldText(lines_[i]);
    }
    return view_;
  }
  FormView view;
  fieldItems_.clear();
  // One prompt row and two lines give 10 + 20 + 20 + 2 * 46 + 24 + 20 = 186.
  const int height = kMargin + kRowHeight + int(prompt_.size()) * kRowHeight +
                     int(lines_.size()) * (kRowHeight + kFieldHeight + 4) + kButtonHeight + 2 * kMargin;
  int x = 0, y = 0, w = 0;
  const FormItem panel = BeginView(&view, title_, windowWidth, windowHeight, height, &x, &y, &w);
  for (const std::string& row : prompt_) {
    view.items.push_back({FormItem::kLabel, x, y, w, kRowHeight, row});
    y += kRowHeight;
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    view.items.push_back({FormItem::kLabel, x, y, w, kRowHeight, line.label});
    y += kRowHeight;
    // Taken before the push, so it is the field's own index in items.
    fieldItems_.push_back(view.items.size());
    view.items.push_back({fieldKind(i), x, y, w, kFieldHeight, fieldText(line)});
    y += kFieldHeight + 4;
  }
  switch (buttons_) {
    case Buttons::kOkCancel: AddButtons(&view, panel, y + kMargin, {kOk, kCancel}); break;
    case Buttons::kYesNo: AddButtons(&view, panel, y + kMargin, {"Yes", "No"}); break;
    case Buttons::kOk: AddButtons(&view, panel, y + kMargin, {kOk}); break;
  }
  view_ = std::move(view);
  viewWidth_ = windowWidth;
  viewHeight_ = windowHeight;
  ++layouts_;
  return view_;
}

// ---- folder browser ----

FileForm::FileForm(std::string title, const std::string& folder, const std::string& name, const std::string& filter,
                   bool mustExist)
    : title_(std::move(title)), name_(name), mustExist_(mustExist) {
  // The first pair's patterns: "desc|p1;p2|desc2|p3" gives p1 and p2.
  const size_t bar = filter.find('|');
  if (bar != std::string::npos) {
    const size_t end = filter.find('|', bar + 1);
    const std::string list = filter.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    size_t at = 0;
    // Running to at == size also takes the last pattern; "*.txt; *.ini" gives "*.txt" and "*.ini",
    // leading spaces trimmed and empty entries skipped.
    while (at <= list.size()) {
      const size_t semi = std::min(list.find(';', at), list.size());
      std::string p = list.substr(at, semi - at);
      while (!p.empty() && p.front() == ' ') p.erase(0, 1);
      if (!p.empty()) patterns_.push_back(p);
      at = semi + 1;
    }
  }
  // getcwd with a null buffer allocates the path, hence the free once it is copied; without it the
  // start is "/".
  char* cwd = ::getcwd(nullptr, 0);
  std::string start = folder.empty() ? std::string(cwd ? cwd : "/") : folder;
  std::free(cwd);
  struct stat st;
  // A start that is missing or not a folder falls back to the root.
  if (::stat(start.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) start.assign(1, '/');
  Open(start);
}

bool FileForm::Shows(const std::string& file) const {
  // With no patterns, or "*.*" or "*", every file shows; otherwise fnmatch with no flags decides.
  if (patterns_.empty()) return true;
  for (const std::string& p : patterns_)
    if (p == "*.*" || p == "*" || ::fnmatch(p.c_str(), file.c_str(), 0) == 0) return true;
  return false;
}

void FileForm::Open(const std::string& folder) {
  // Drops a trailing slash except from the root, so the "/" comparisons below and Join see one
  // form.
  folder_ = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  entries_.clear();
  std::vector<Entry> folders, files;
  // A folder that cannot be opened lists only "..".
  if (DIR* d = ::opendir(folder_.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      // stat follows links, so a link to a folder lists as a folder; a name that stat fails on is
      // left out.
      if (::stat(Join(folder_, name).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) folders.push_back({name, true});
      else if (Shows(name)) files.push_back({name, false});
    }
    ::closedir(d);
  }
  auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  // ".." is first except at the root, which Backspace in Take relies on when it chooses index 0.
  if (folder_ != "/") entries_.push_back({"..", true});
  entries_.insert(entries_.end(), folders.begin(), folders.end());
  entries_.insert(entries_.end(), files.begin(), files.end());
  selected_ = 0;
  first_ = 0;
}

void FileForm::Choose(int index) {
  if (index < 0 || index >= int(entries_.size())) return;
  // A copy, since Open clears entries_ and e is used after it.
  const Entry e = entries_[size_t(index)];
  if (!e.folder) {
    selected_ = index;
    name_ = e.name;
    return;
  }
  Open(e.name == ".." ? Parent(folder_) : Join(folder_, e.name));
}

FormState FileForm::Take(const FormInput& input) {
  const int count = int(entries_.size());
  switch (input.kind) {
    case FormInput::kText:
      nameFocused_ = true;
      for (char c : input.text)
        if (c != '\n' && c != '\r' && c != '/') name_ += c;
      return FormState::kOpen;
    case FormInput::kBackspace:
      if (nameFocused_) Utf8PopBack(&name_);
      else Choose(folder_ != "/" ? 0 : -1);  // up one folder
      return FormState::kOpen;
    case FormInput::kTab: nameFocused_ = !nameFocused_; return FormState::kOpen;
    case FormInput::kUp:
    case FormInput::kDown:
      nameFocused_ = false;
      if (count == 0) return FormState::kOpen;
      // Moves stop at the ends rather than wrapping; choosing a file also fills the name line.
      selected_ = std::clamp(selected_ + (input.kind == FormInput::kUp ? -1 : 1), 0, count - 1);
      if (!entries_[size_t(selected_)].folder) name_ = entries_[size_t(selected_)].name;
      if (selected_ < first_) first_ = selected_;
      // Keeps the selection in the 12 rows shown: selecting 12 with first_ 0 makes first_ 1.
      if (selected_ >= first_ + kRowsShown) first_ = selected_ - kRowsShown + 1;
      return FormState::kOpen;
    case FormInput::kEnter:
      // Enter on a folder opens it; on a file or from the name line it tries to accept.
      if (!nameFocused_ && selected_ < count && entries_[size_t(selected_)].folder) {
        Choose(selected_);
        return FormState::kOpen;
      }
      return Accept();
    case FormInput::kEscape: return FormState::kCancelled;
    case FormInput::kClick: {
      const int button = ButtonAt(placed_, input.x, input.y);
      if (button == 1) return FormState::kCancelled;
      if (button == 0) return Accept();
      if (IndexAt(placed_, FormItem::kField, FormItem::kFocusedField, input.x, input.y) >= 0) nameFocused_ = true;
      // Rows are counted from the first shown, hence first_ + row below.
      const int row = IndexAt(placed_, FormItem::kRow, FormItem::kSelectedRow, input.x, input.y);
      if (row >= 0) {
        nameFocused_ = false;
        Choose(first_ + row);
      }
      return FormState::kOpen;
    }
  }
  return FormState::kOpen;
}

FormView FileForm::View(int windowWidth, int windowHeight) const {
  FormView view;
  // 10 + 40 + 240 + 10 + 22 + 24 + 30 = 376 pixels.
  const int height = kMargin + 2 * kRowHeight + kRowsShown * kRowHeight + kMargin + kFieldHeight + kButtonHeight +
                     3 * kMargin;
  int x = 0, y = 0, w = 0;
  const FormItem panel = BeginView(&view, title_, windowWidth, windowHeight, height, &x, &y, &w);
  view.items.push_back({FormItem::kLabel, x, y, w, kRowHeight, folder_});
  y += kRowHeight;
  for (int i = first_; i < int(entries_.size()) && i < first_ + kRowsShown; ++i) {
    const Entry& e = entries_[size_t(i)];
    const FormItem::Kind kind = i == selected_ && !nameFocused_ ? FormItem::kSelectedRow : FormItem::kRow;
    view.items.push_back({kind, x, y + (i - first_) * kRowHeight, w, kRowHeight, e.folder ? e.name + "/" : e.name});
  }
  y += kRowsShown * kRowHeight + kMargin;
  view.items.push_back({nameFocused_ ? FormItem::kFocusedField : FormItem::kField, x, y, w, kFieldHeight, name_});
  AddButtons(&view, panel, y + kFieldHeight + kMargin, {kOk, kCancel});
  // Kept for Take's click tests, as with TextForm's view_.
  placed_ = view.items;
  return view;
}

std::string FileForm::Chosen() const { return Join(folder_, name_); }

FormState FileForm::Accept() const {
  // An empty name keeps the form open; with mustExist so does anything that is not an existing
  // regular file (links followed).
  if (name_.empty()) return FormState::kOpen;
  struct stat st;
  if (mustExist_ && (::stat(Chosen().c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return FormState::kOpen;
  return FormState::kAccepted;
}

}  // namespace os
