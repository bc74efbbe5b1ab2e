// The runner's dialog forms driven by their inputs: text lines with UTF-8
// editing, focus and clicks; the folder browser over a folder of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/dialog_forms.h"

namespace {

using os::FormInput;
using os::FormState;

FormInput Text(const char* t) {
  FormInput in;
  in.kind = FormInput::kText;
  in.text = t;
  return in;
}
FormInput Key(FormInput::Kind kind) {
  FormInput in;
  in.kind = kind;
  return in;
}
FormInput Click(const os::FormItem& item) {
  FormInput in;
  in.kind = FormInput::kClick;
  in.x = item.x + item.w / 2;
  in.y = item.y + item.h / 2;
  return in;
}
const os::FormItem* Find(const os::FormView& view, os::FormItem::Kind kind, const std::string& text) {
  for (const os::FormItem& item : view.items)
    if (item.kind == kind && item.text == text) return &item;
  return nullptr;
}

TEST(TextForm, TypingEditsTheFocusedLineByWholeCharacters) {
  struct Case {
    std::vector<FormInput> inputs;
    std::string expected;
    FormState state;
  } cases[] = {
      {{Text("Gr\xC3\xBC"), Key(FormInput::kBackspace), Text("\xC3\x9F" "e"), Key(FormInput::kEnter)},
       "defGr\xC3\x9F" "e", FormState::kAccepted},
      {{Text("\xE2\x82\xAC"), Text("\xF0\x9F\x98\x80"), Key(FormInput::kBackspace), Key(FormInput::kEnter)},
       "def\xE2\x82\xAC", FormState::kAccepted},
      {{Key(FormInput::kBackspace), Key(FormInput::kBackspace), Key(FormInput::kBackspace),
        Key(FormInput::kBackspace), Text("a\nb"), Key(FormInput::kEnter)},
       "ab", FormState::kAccepted},
      {{Text("x"), Key(FormInput::kEscape)}, "defx", FormState::kCancelled},
  };
  for (const Case& c : cases) {
    os::TextForm form("T", "Name?", {{"", "def", false}});
    FormState state = FormState::kOpen;
    for (const FormInput& in : c.inputs)
      if (state == FormState::kOpen) state = form.Take(in);
    EXPECT_EQ(state, c.state) << c.expected;
    EXPECT_EQ(form.Lines()[0].text, c.expected);
  }
}

TEST(TextForm, LoginLinesTakeFocusByTabAndClickAndHideThePassword) {
  os::TextForm form("Login", "", {{"Username", "me", false}, {"Password", "", true}});
  EXPECT_EQ(form.Take(Key(FormInput::kTab)), FormState::kOpen);
  form.Take(Text("s3cr\xC3\xA9t"));
  os::FormView view = form.View(640, 480);
  ASSERT_NE(Find(view, os::FormItem::kFocusedField, "*******"), nullptr) << "one star a byte of the hidden line";
  const os::FormItem* user = Find(view, os::FormItem::kField, "me");
  ASSERT_NE(user, nullptr);
  form.Take(Click(*user));
  EXPECT_EQ(form.Focus(), 0);
  form.Take(Text("!"));
  view = form.View(640, 480);
  const os::FormItem* ok = Find(view, os::FormItem::kButton, "OK");
  ASSERT_NE(ok, nullptr);
  for (const os::FormItem& item : view.items) {
    EXPECT_GE(item.x, 0);
    EXPECT_LE(item.x + item.w, 640) << item.text;
    EXPECT_LE(item.y + item.h, 480) << item.text;
  }
  EXPECT_EQ(form.Take(Click(*ok)), FormState::kAccepted);
  EXPECT_EQ(form.Lines()[0].text, "me!");
  EXPECT_EQ(form.Lines()[1].text, "s3cr\xC3\xA9t");
  os::TextForm other("Login", "", {{"Username", "", false}});
  other.View(320, 200);
  EXPECT_EQ(other.Take(Click(*Find(other.View(320, 200), os::FormItem::kButton, "Cancel"))), FormState::kCancelled);
}

// A line holds at most kFormTextBytes: typing stops there on a character
// boundary, and a longer default text is cut the same way.
TEST(TextForm, TypedTextStopsAtTheLimitOnAWholeCharacter) {
  const size_t limit = os::kFormTextBytes;
  struct Case {
    size_t start;        // bytes of 'a' already in the line
    const char* typed;   // then typed at once
    size_t expected;     // the line's length after
  } cases[] = {
      {limit - 1, "b", limit},
      {limit, "b", limit},
      {limit - 1, "\xC3\xBC", limit - 1},          // a two-byte character does not fit in one
      {limit - 2, "\xC3\xBC" "c", limit},          // it fits in two; nothing after it does
      {limit - 3, "x\xE2\x82\xAC", limit - 2},    // x fits, the three-byte euro does not
      {limit - 4, "\xF0\x9F\x98\x80z", limit},    // four bytes fit exactly
  };
  for (const Case& c : cases) {
    os::TextForm form("T", "", {{"", std::string(c.start, 'a'), false}});
    EXPECT_EQ(form.Take(Text(c.typed)), FormState::kOpen);
    const std::string& line = form.Lines()[0].text;
    EXPECT_EQ(line.size(), c.expected) << c.start << " " << c.typed;
    EXPECT_EQ(line.substr(0, c.start), std::string(c.start, 'a'));
    // Whatever was kept is whole characters of what was typed.
    EXPECT_EQ(std::string(c.typed).compare(0, line.size() - c.start, line, c.start, std::string::npos), 0);
  }
  // Backspace makes room again.
  os::TextForm form("T", "", {{"", std::string(limit, 'a'), false}});
  form.Take(Key(FormInput::kBackspace));
  form.Take(Text("\xC3\xBC"));
  EXPECT_EQ(form.Lines()[0].text.size(), limit - 1);
  form.Take(Text("z"));
  EXPECT_EQ(form.Lines()[0].text.back(), 'z');
  // A default text past the limit is cut before a character it would split.
  std::string long_default(limit - 1, 'a');
  long_default += "\xE2\x82\xAC";
  os::TextForm cut("T", "", {{"", long_default, false}});
  EXPECT_EQ(cut.Lines()[0].text, std::string(limit - 1, 'a'));
  std::string text = "ab\xC3\xBC";
  os::Utf8Cut(&text, 3);
  EXPECT_EQ(text, "ab");
}

// A game may pass a caption or prompt of any length: the form keeps as much
// as a line holds, cut before a character the cut would split.
TEST(TextForm, TitleAndPromptAreCutOnACharacterBoundary) {
  const size_t limit = os::kFormTextBytes;
  const std::string head(limit - 1, 'p');
  const std::string euro = "\xE2\x82\xAC";
  struct Case {
    std::string given;
    std::string kept;
  } cases[] = {
      {head + euro + std::string(1 << 20, 'q'), head},
      {std::string(limit - 3, 'p') + euro + "q", std::string(limit - 3, 'p') + euro},
      {"short", "short"},
  };
  for (const Case& c : cases) {
    os::TextForm form(c.given, c.given, {{"", "", false}});
    const os::FormView view = form.View(640, 480);
    EXPECT_EQ(view.title, c.kept);
    std::vector<std::string> labels;
    for (const os::FormItem& item : view.items)
      if (item.kind == os::FormItem::kLabel) labels.push_back(item.text);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], c.kept) << "title";
    EXPECT_EQ(labels[1], c.kept) << "prompt";
  }
  // A prompt of line breaks alone: the rows of what is kept.
  os::TextForm rows("T", std::string(4 * limit, '\n'), {});
  EXPECT_EQ(rows.View(640, 480).items.size(), size_t(2 + (limit + 1) + 2)) << "panel, title, rows, two buttons";
}

// Keys change the lines only: the form is not laid out again for them (the
// prompt's rows are kept), only for a new window size.
TEST(TextForm, KeysDoNotLayTheFormOutAgain) {
  os::TextForm form("T", "one\ntwo", {{"User", "", false}, {"Password", "", true}});
  form.View(640, 480);
  const std::vector<FormInput> keys = {Text("ab"), Key(FormInput::kTab), Text("pw"), Key(FormInput::kBackspace),
                                       Key(FormInput::kUp), Text("c")};
  for (const FormInput& in : keys) {
    form.Take(in);
    form.View(640, 480);
  }
  EXPECT_EQ(form.Layouts(), 1);
  os::FormView view = form.View(640, 480);
  EXPECT_NE(Find(view, os::FormItem::kFocusedField, "abc"), nullptr);
  EXPECT_NE(Find(view, os::FormItem::kField, "*"), nullptr);
  EXPECT_NE(Find(view, os::FormItem::kLabel, "two"), nullptr);
  // A new size lays it out again, and clicks land where that view put things.
  view = form.View(300, 400);
  EXPECT_EQ(form.Layouts(), 2);
  const os::FormItem* password = Find(view, os::FormItem::kField, "*");
  ASSERT_NE(password, nullptr);
  form.Take(Click(*password));
  EXPECT_EQ(form.Focus(), 1);
  EXPECT_EQ(form.Take(Click(*Find(view, os::FormItem::kButton, "Cancel"))), FormState::kCancelled);
}

// The question and message forms: Enter or the first button answers, the
// question's second button says No, and Escape ends neither; a multi-line
// prompt gets a row a line.
TEST(TextForm, QuestionAndMessageFormsAnswerOnlyByTheirButtons) {
  struct Case {
    os::TextForm::Buttons buttons;
    std::vector<std::string> labels;
  } cases[] = {
      {os::TextForm::Buttons::kYesNo, {"Yes", "No"}},
      {os::TextForm::Buttons::kOk, {"OK"}},
  };
  for (const Case& c : cases) {
    os::TextForm form("Caption", "one\rtwo\r\nthree", {}, c.buttons);
    const os::FormView view = form.View(640, 480);
    std::vector<std::string> buttons, labels;
    for (const os::FormItem& item : view.items) {
      if (item.kind == os::FormItem::kButton) buttons.push_back(item.text);
      if (item.kind == os::FormItem::kLabel) labels.push_back(item.text);
    }
    EXPECT_EQ(buttons, c.labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"Caption", "one", "two", "three"}));
    for (FormInput::Kind k : {FormInput::kEscape, FormInput::kTab, FormInput::kBackspace, FormInput::kUp})
      EXPECT_EQ(form.Take(Key(k)), FormState::kOpen) << k;
    EXPECT_EQ(form.Take(Text("y")), FormState::kOpen);
    EXPECT_EQ(form.Take(Key(FormInput::kEnter)), FormState::kAccepted);
    for (size_t n = 0; n < c.labels.size(); ++n)
      EXPECT_EQ(form.Take(Click(*Find(view, os::FormItem::kButton, c.labels[n]))),
                n == 0 ? FormState::kAccepted : FormState::kCancelled);
  }
}

class FileFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gg_file_form_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0700), 0);
    for (const char* name : {"b.txt", "a.TXT", "c.ini", "sub/inner.txt"}) {
      FILE* f = std::fopen((root + "/" + name).c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
  }
  void TearDown() override {
    for (const char* name : {"b.txt", "a.TXT", "c.ini", "sub/inner.txt"}) std::remove((root + "/" + name).c_str());
    ::rmdir((root + "/sub").c_str());
    ::rmdir(root.c_str());
  }
  static std::vector<std::string> Names(const os::FileForm& form) {
    std::vector<std::string> names;
    for (const os::FileForm::Entry& e : form.Entries()) names.push_back(e.folder ? e.name + "/" : e.name);
    return names;
  }
  std::string root;
};

TEST_F(FileFormTest, ListsFoldersThenTheFilesTheFilterLetsThrough) {
  struct Case {
    const char* filter;
    std::vector<std::string> names;
  } cases[] = {
      {"Text|*.txt", {"../", "sub/", "b.txt"}},
      {"Text|*.txt;*.TXT|Ini|*.ini", {"../", "sub/", "a.TXT", "b.txt"}},
      {"All|*.*", {"../", "sub/", "a.TXT", "b.txt", "c.ini"}},
      {"", {"../", "sub/", "a.TXT", "b.txt", "c.ini"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(os::FileForm("Open", root, "", c.filter)), c.names) << c.filter;
}

TEST_F(FileFormTest, BrowsesIntoAndOutOfFoldersAndTakesTheChosenName) {
  os::FileForm form("Open", root, "", "Text|*.txt");
  form.Take(Key(FormInput::kTab));
  EXPECT_EQ(form.Take(Key(FormInput::kEnter)), FormState::kOpen) << "no name yet";
  form.Take(Key(FormInput::kTab));
  form.Take(Key(FormInput::kDown));  // sub/
  form.Take(Key(FormInput::kEnter));
  EXPECT_EQ(form.Folder(), root + "/sub");
  form.Take(Key(FormInput::kDown));  // inner.txt
  EXPECT_EQ(form.Name(), "inner.txt");
  form.Take(Key(FormInput::kUp));  // ..
  form.Take(Key(FormInput::kEnter));
  EXPECT_EQ(form.Folder(), root);
  // A click on a file takes its name; typing edits it; OK answers.
  const os::FormView view = form.View(800, 600);
  const os::FormItem* file = Find(view, os::FormItem::kRow, "b.txt");
  ASSERT_NE(file, nullptr);
  form.Take(Click(*file));
  EXPECT_EQ(form.Name(), "b.txt");
  form.Take(Key(FormInput::kTab));
  form.Take(Key(FormInput::kBackspace));
  form.Take(Text("x/y"));
  EXPECT_EQ(form.Take(Key(FormInput::kEnter)), FormState::kAccepted);
  EXPECT_EQ(form.Chosen(), root + "/b.txxy") << "no folder separator enters a name";
  // An open dialog takes only an existing file.
  os::FileForm open("Open", root, "nope.txt", "", true);
  EXPECT_EQ(open.Take(Key(FormInput::kTab)), FormState::kOpen);
  EXPECT_EQ(open.Take(Key(FormInput::kEnter)), FormState::kOpen);
  open.Take(Key(FormInput::kBackspace));
  for (int i = 0; i < 8; ++i) open.Take(Key(FormInput::kBackspace));
  open.Take(Text("c.ini"));
  EXPECT_EQ(open.Take(Key(FormInput::kEnter)), FormState::kAccepted);
  // A folder that does not exist starts the browser at the root.
  EXPECT_EQ(os::FileForm("Save", root + "/missing", "n", "").Folder(), "/");
}

}  // namespace
