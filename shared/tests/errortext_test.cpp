/*
 * Tests the error-text helpers. FormatErrorText builds "context: reason detail" from the last
 * result code or system error, and the tests cover exactly which codes IsKnownSapiError knows.
 * They also check cutting at kMaxErrorTextBytes on UTF-8 character boundaries, a per-thread
 * LastHResult with one shared last text, and message boxes' caption and owner.
 * ScriptedMessageBoxes records the boxes instead of showing them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>

#include <string>
#include <thread>
#include <vector>

#include "errortext.h"
#include "messagebox.h"

TEST(ErrorText, Shapes) {
  struct Row {
    HRESULT hr;
    std::uint32_t lastError;
    const char* context;
    const char* detail;
    const char* text;
  };
  // A null context drops "context: " and an empty context with no reason leaves only the detail; a
  // known code with empty text leaves two blanks between context and detail; the first reason
  // keeps its trailing blank.
  const Row rows[] = {
      {static_cast<HRESULT>(0x80045006), 0, "Speak", nullptr, "Speak: The wave device is busy. "},
      {0, ERROR_FILE_NOT_FOUND, "A", "B", "A: The system cannot find the file specified. B"},
      {static_cast<HRESULT>(0x80045036), 0, "A", "B", "A:  B"},  // known code, empty text
      {0, ERROR_CANCELLED, nullptr, "B", "The operation was canceled by the user. B"},
      {0, ERROR_ACCESS_DENIED, nullptr, nullptr, "Access is denied."},
      {0, ERROR_ACCESS_DENIED, "A", nullptr, "A: Access is denied."},
      {0, 0, "A", nullptr, "A: "},
      {0, 0, "", "B", "B"},
      // An unknown failure code gives no reason; a positive one falls back to the last error.
      {static_cast<HRESULT>(0x80049999), ERROR_FILE_NOT_FOUND, "A", "B", "A:  B"},
      {0x00001234, ERROR_ACCESS_DENIED, "A", nullptr, "A: Access is denied."},
      {0x00045005, 0, "A", nullptr, "A: "},  // success codes are not failures
  };
  for (const Row& r : rows) {
    // Starting each row from "previous" shows that the call replaces the stored text; the checks
    // after it show that it also clears LastHResult and the last error.
    SetLastErrorText("previous");
    LastHResult = r.hr;
    SetLastError(r.lastError);
    EXPECT_EQ(FormatErrorText(r.context, r.detail), r.text) << r.text;
    EXPECT_EQ(LastErrorText(), r.text);
    EXPECT_EQ(LastHResult, 0);
    EXPECT_EQ(GetLastError(), 0u);
  }

  // Nothing to say: the previous text stays.
  SetLastErrorText("previous");
  // Both codes are already zero from the last row, so with no context and an empty detail nothing
  // is stored.
  FormatErrorText(nullptr, "");
  EXPECT_EQ(LastErrorText(), "previous");
}

TEST(ErrorText, KnowsExactlyTheListedCodes) {
  // The four ranges of 0x100 codes plus the five single codes must give exactly 112 known codes,
  // so adding or dropping any entry fails here.
  int known = 0;
  for (std::uint32_t base : {0x80045000u, 0x00045000u, 0x80040800u, 0x00040800u})
    for (std::uint32_t i = 0; i < 0x100; ++i) known += IsKnownSapiError(static_cast<HRESULT>(base + i));
  for (std::uint32_t code : {0x80040155u, 0x800401FDu, 0x8004020Du, 0x8004020Eu, 0x80070005u}) {
    EXPECT_TRUE(IsKnownSapiError(static_cast<HRESULT>(code))) << std::hex << code;
    ++known;
  }
  EXPECT_EQ(known, 112);
  for (std::uint32_t gap : {0x80045005u, 0x8004500Bu, 0x80045010u, 0x80045058u, 0x80045065u,
                            0x00045001u, 0x80040806u, 0x80040809u})
    EXPECT_FALSE(IsKnownSapiError(static_cast<HRESULT>(gap))) << std::hex << gap;

  // These two codes, differing in more than the failure bit, share one text.
  EXPECT_EQ(SapiErrorText(static_cast<HRESULT>(0x8004502D)), SapiErrorText(0x0004502C));
  EXPECT_EQ(SapiErrorText(static_cast<HRESULT>(0x80040803)), "The given word is not in the lexicon.");
  SetLastError(0);
  // An unknown code yields an empty text and leaves itself as the last error.
  EXPECT_EQ(SapiErrorText(static_cast<HRESULT>(0x80041234)), "");
  EXPECT_EQ(GetLastError(), 0x80041234u);
  for (std::uint32_t code = 0x80045001; code <= 0x80045064; ++code)
    EXPECT_LE(SapiErrorText(static_cast<HRESULT>(code)).size(), 255u);
}

TEST(ErrorText, CutAtItsRoomOnACharacterBoundary) {
  const std::size_t room = kMaxErrorTextBytes;
  // room - 2 bytes plus two two-byte characters make room + 2 bytes: the first "é" ends exactly at
  // the room, so the second is dropped whole.
  std::string context(room - 2, 'x');
  context += "\xC3\xA9\xC3\xA9";  // two two-byte characters: the first ends at the last byte
  SetLastError(0);
  LastHResult = 0;
  FormatErrorText(context.c_str(), nullptr);
  EXPECT_EQ(LastErrorText(), std::string(room - 2, 'x') + "\xC3\xA9");

  // Only one byte is left for a three-byte character, so all of it goes.
  SetLastErrorText(std::string(room - 1, 'y') + "\xE2\x82\xAC");  // a three-byte character across the end
  EXPECT_EQ(LastErrorText(), std::string(room - 1, 'y'));
}

// A file under a deep folder is named whole (the windows show a long text cut, with the whole
// text as its tooltip); only a context past the text's room loses its middle, never the reason.
TEST(ErrorText, ADeepPathIsNamedWholeAndOnlyAnAbsurdOneLosesItsMiddle) {
  const std::string deep = "/home/user/" + std::string(4000, 'd') + "/\xC3\xA9t\xC3\xA9.wav";
  const std::string reason = ": The format of the WAV file is not supported. Choose another file.";
  LastHResult = static_cast<HRESULT>(0x80045025);
  // The 4000-character folder fits the room, so the path and the reason come out whole.
  EXPECT_EQ(FormatErrorText(deep.c_str(), "Choose another file."), deep + reason);

  // A folder as long as the room alone cannot fit: the text keeps its start, a marker where the
  // middle went, and the file name with the whole reason at its end.
  const std::string absurd = "/home/user/" + std::string(kMaxErrorTextBytes, 'd') + "/\xC3\xA9t\xC3\xA9.wav";
  LastHResult = static_cast<HRESULT>(0x80045025);
  const std::string text = FormatErrorText(absurd.c_str(), "Choose another file.");
  EXPECT_LE(text.size(), kMaxErrorTextBytes);
  EXPECT_EQ(text.rfind("/home/user/ddd", 0), 0u);
  EXPECT_NE(text.find("\xE2\x80\xA6"), std::string::npos);
  const std::string end = "/\xC3\xA9t\xC3\xA9.wav" + reason;
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(ErrorText, ThreadsKeepTheirOwnResultAndShareTheText) {
  // LastHResult is per thread, so the worker starts from 0 and its code does not touch this
  // thread's; the text it formats is seen here.
  LastHResult = static_cast<HRESULT>(0x80045006);
  std::thread worker([] {
    EXPECT_EQ(LastHResult, 0);  // the UI thread's result is not the worker's
    LastHResult = static_cast<HRESULT>(0x80045025);
    FormatErrorText("Build", nullptr);
  });
  worker.join();
  EXPECT_EQ(LastErrorText(), "Build: The format of the WAV file is not supported.");
  EXPECT_EQ(LastHResult, static_cast<HRESULT>(0x80045006));
  LastHResult = 0;

  // Many writers and readers at once: every text read is one of the whole texts written.
  std::vector<std::thread> threads;
  // Four threads, two of each code, 2000 rounds each: a read must give one whole text, never a mix
  // of two.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        LastHResult = static_cast<HRESULT>(t % 2 ? 0x80045006 : 0x80045025);
        FormatErrorText("Step", nullptr);
        const std::string text = LastErrorText();
        EXPECT_TRUE(text == "Step: The wave device is busy. " ||
                    text == "Step: The format of the WAV file is not supported.")
            << text;
      }
    });
  for (auto& th : threads) th.join();
}

TEST(ErrorText, BoxesCarryTheProgramNameAndTheRightOwner) {
  EXPECT_EQ(ApplicationName(), "Shared_tests");
  QDialog main;
  SetMainWindow(&main);
  QDialog other;
  // The first box is answered IDYES from the script; the OK-only boxes come back IDOK.
  plat::ui::ScriptedMessageBoxes boxes{IDYES};
  EXPECT_EQ(ShowMessage("Save changes?", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(ShowMessage("Hello", MB_OK, &other), IDOK);
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(ShowError("Cannot save", "/tmp/x.txt"), IDOK);
  std::thread worker([] { ShowMessage("From a worker", MB_OKCANCEL); });
  while (boxes.calls.size() < 4) QCoreApplication::processEvents();
  worker.join();

  ASSERT_EQ(boxes.calls.size(), 4u);
  // A box without an owner given takes the main window set above, and so does the worker's;
  // ShowError's box has none.
  EXPECT_EQ(boxes.calls[0].owner, &main);
  EXPECT_EQ(boxes.calls[0].caption, "Shared_tests");
  EXPECT_EQ(boxes.calls[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(boxes.calls[1].owner, &other);
  EXPECT_EQ(boxes.calls[2].owner, nullptr);
  EXPECT_EQ(boxes.calls[2].type, MB_ICONEXCLAMATION | MB_OK);
  EXPECT_EQ(boxes.calls[2].text, "Cannot save: Access is denied. /tmp/x.txt");
  EXPECT_EQ(boxes.calls[3].owner, &main);
  EXPECT_EQ(boxes.calls[3].text, "From a worker");
  // Cleared so later tests do not see a dialog that is destroyed at the end of this one.
  SetMainWindow(nullptr);
}
