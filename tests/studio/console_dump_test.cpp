/*
 * Checks the text export of a media file's atom structure at three levels: the argument scan,
 * RunConsoleDump and ExportTXT called directly, and the built program run as a child process. The
 * fixture gives each test its own folder with a 32-byte movie and two temporary streams that stand
 * for standard output and standard error. A run is judged by its exit code, the exact text on both
 * streams and the files left in the folder. Many tests guard one rule: a failed or refused export
 * changes neither the media file nor an older output.
 */
#include "studio/console_dump.h"
#include "studio/window_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "atoms/parser.h"
#include "atoms/processing.h"
#include "box_builder.h"
#include "capture.h"
#include "fake_processing_form.h"
#include "platform/output_file.h"
#include "platform/version.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::Box;

// One argument list with the result expected from it. An empty input or output means that the
// option was absent or had no value after it.
struct ScanCase {
  std::vector<std::string> args;
  bool dump;
  std::string input;
  std::string output;
};

TEST(ScanConsoleArguments, OrderCaseAndPositions) {
  // Options are matched without regard to case or surrounding blanks, but values are taken as they
  // stand. Arguments are not consumed as values: in "-i -o out.txt" the "-o" becomes the input
  // name and still works as the option that takes out.txt. When an option is repeated the last one
  // wins, so "-i a -i b" gives b.
  const ScanCase cases[] = {
      {{"-dump_txt", "-i", "a.mp4", "-o", "a.txt"}, true, "a.mp4", "a.txt"},
      {{"-o", "a.txt", "-i", "a.mp4", "-dump_txt"}, true, "a.mp4", "a.txt"},
      {{" -DUMP_TXT ", "-I", "A.MP4", "\t-O "}, true, "A.MP4", ""},
      {{"-dump_txt", "-i"}, true, "", ""},
      {{"-i", "-o", "out.txt", "-dump_txt"}, true, "-o", "out.txt"},
      {{"-i", "a", "-i", "b", "extra", "-dump_txt"}, true, "b", ""},
      {{"-i", " spaced name.mp4 "}, false, " spaced name.mp4 ", ""},
      {{}, false, "", ""},
  };
  for (const auto& c : cases) {
    const TConsoleArguments a = ScanConsoleArguments(c.args);
    EXPECT_EQ(a.DumpAsked, c.dump);
    EXPECT_EQ(a.InputName, c.input);
    EXPECT_EQ(a.OutputName, c.output);
  }
}

TEST(IsConsoleMode, AnyOfTheThreeOptions) {
  EXPECT_TRUE(IsConsoleMode(std::vector<std::string>{"x", " -o"}));
  EXPECT_TRUE(IsConsoleMode(std::vector<std::string>{"-Dump_Txt"}));
  EXPECT_FALSE(IsConsoleMode(std::vector<std::string>{"movie.mp4"}));
  EXPECT_FALSE(IsConsoleMode(std::vector<std::string>{}));
  // The whole argument has to match, so options cannot be combined or merely begin like a known
  // one.
  EXPECT_FALSE(IsConsoleMode(std::vector<std::string>{"-io"}));
}

TEST(ExportBanner, EightFramedLinesOf54) {
  const auto& lines = ExportBannerLines();
  EXPECT_EQ(lines[0], std::string(54, '/'));
  EXPECT_EQ(lines[7], std::string(54, '/'));
  // Two slashes, 50 blanks and two slashes make up the 54 characters.
  EXPECT_EQ(lines[1], "//" + std::string(50, ' ') + "//");
  EXPECT_EQ(lines[6], lines[1]);
  for (const auto& line : lines) {
    EXPECT_EQ(line.size(), 54u) << line;
    EXPECT_EQ(line.substr(0, 2), "//");
    EXPECT_EQ(line.substr(52), "//");
  }
  EXPECT_NE(lines[2].find(std::string("Tessaly Studio ") + kVersionText), std::string::npos);
}

std::string ReadAll(const fs::path& p) { return test::ReadFileText(p.string()); }

std::string ReadAll(std::FILE* f) { return test::ReadFileText(f); }

class ConsoleDump : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("tessaly-console-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted earlier run with the same process id may have left, since Files()
    // compares the complete folder content.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    media_ = dir_ / "movie.mp4";
    // The ftyp has 8 + 4 + 4 + 4 = 20 bytes and the free atom 8 + 4 = 12. The expected text
    // therefore shows free at 0x14 with size 0xC and a file size of 0x20.
    Write(media_, test::File({Box("ftyp").code("isom").u32(0x200).code("isom"), Box("free").zeros(4)}));
    out_ = std::tmpfile();
    err_ = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(out_);
    std::fclose(err_);
    fs::remove_all(dir_);
  }
  static void Write(const fs::path& p, const test::Bytes& bytes) { test::WriteFileBytes(p.string(), bytes); }
  int Run(std::vector<std::string> args) { return RunConsoleDump(args, out_, err_); }
  // Sorted because a directory is listed in no particular order. Comparing the full list also
  // reveals temporary files that an export left behind.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_, media_;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
};

TEST_F(ConsoleDump, WritesTheFileAndExitsZero) {
  const fs::path txt = dir_ / "movie.txt";
  ASSERT_EQ(Run({"-dump_txt", "-i", media_.string(), "-o", txt.string()}), 0);
  // With -o the text goes to the file, but the two line ends that frame a console run still go to
  // standard output.
  EXPECT_EQ(ReadAll(out_), "\r\n\r\n");
  EXPECT_EQ(ReadAll(err_), "");
  const std::string text = ReadAll(txt);
  std::string expected;
  for (const auto& line : ExportBannerLines()) expected += line + "\r\n";
  // The FileName line carries the output path and not the media path. Without -o it is therefore
  // empty, as the next test expects.
  expected += "\r\nFileName: " + txt.string() + "\r\n";
  expected += "FileSize: 0x0000000000000020\r\n\r\nAtom/Box structure\r\n\r\n";
  ASSERT_GE(text.size(), expected.size());
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_NE(text.find("\r\n0x0000000000000014 free <Size : 0x000000000000000C> Free Atom/Box\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // No temporary file is left beside it.
  EXPECT_EQ(Files(), (std::vector<std::string>{"movie.mp4", "movie.txt"}));
}

TEST_F(ConsoleDump, WithoutOutputTheTextGoesToStandardOutput) {
  ASSERT_EQ(Run({"-DUMP_TXT", "-I", media_.string()}), 0);
  const std::string text = ReadAll(out_);
  EXPECT_EQ(text.substr(0, 2), "\r\n");
  // The first two characters are the opening line end. The banner's first line follows with 54
  // characters and its own line end, 56 in all.
  EXPECT_EQ(text.substr(2, 56), ExportBannerLines()[0] + "\r\n");
  EXPECT_NE(text.find("\r\nFileName: \r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST_F(ConsoleDump, FailuresExitOneWithOneErrorLine) {
  const fs::path txt = dir_ / "movie.txt";
  const struct {
    std::vector<std::string> args;
    std::string errorPart;
  } cases[] = {
      {{"-i", media_.string(), "-o", txt.string()}, "-dump_txt was not given"},
      {{"-dump_txt", "-i"}, "no input file"},
      {{"-dump_txt", "-i", (dir_ / "missing.mp4").string(), "-o", txt.string()}, "missing.mp4: no such file"},
      {{"-dump_txt", "-i", media_.string(), "-o", (dir_ / "no" / "x.txt").string()}, "x.txt"},
      {{"-dump_txt", "-i", media_.string(), "-o", dir_.string()}, "it is a folder"},
  };
  for (const auto& c : cases) {
    // A new stream for each case, so that the count of line feeds below covers one failure alone.
    std::FILE* err = std::tmpfile();
    test::DebugCapture debug;
    EXPECT_EQ(RunConsoleDump(c.args, out_, err), 1);
    const std::string line = ReadAll(err);
    std::fclose(err);
    // The prefix "TessalyStudio: " is 15 characters long, including the blank.
    EXPECT_EQ(line.substr(0, 15), "TessalyStudio: ") << line;
    EXPECT_NE(line.find(c.errorPart), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  }
  // Some of these cases name movie.txt as the output but fail earlier, so the output must not be
  // created before the arguments and the input have been checked.
  EXPECT_FALSE(fs::exists(txt));
  EXPECT_EQ(Files(), std::vector<std::string>{"movie.mp4"});
}

TEST_F(ConsoleDump, DevicesAreWrittenInPlace) {
  // A named pipe stands for a device: it is written in place, never renamed over.
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  // Opening a named pipe for writing waits until someone opens it for reading. The reader needs
  // its own thread, or Run() would block.
  std::thread reader([&] {
    std::ifstream in(pipe, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  EXPECT_EQ(Run({"-dump_txt", "-i", media_.string(), "-o", pipe.string()}), 0);
  // The reader ends once the writing side is closed. Joining first makes received complete and
  // keeps the two threads from touching it at once.
  reader.join();
  EXPECT_EQ(ReadAll(err_), "");
  // Renaming a finished temporary file over the path would have left a regular file here.
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_NE(received.find("Atom/Box structure"), std::string::npos);
}

TEST_F(ConsoleDump, OutputNamingTheInputIsRefused) {
  const auto before = ReadAll(media_);
  fs::create_symlink(media_, dir_ / "link.mp4");
  // The same file under its own name, through a symbolic link and with a "." in the path.
  // Comparing the path texts would catch just the first.
  for (const fs::path& target : {media_, dir_ / "link.mp4", dir_ / "." / "movie.mp4"}) {
    test::DebugCapture debug;
    EXPECT_EQ(Run({"-dump_txt", "-i", media_.string(), "-o", target.string()}), 1);
    EXPECT_EQ(ReadAll(media_), before);
  }
  EXPECT_NE(ReadAll(err_).find("it is the media file being dumped"), std::string::npos);
}

TEST_F(ConsoleDump, StandardOutputThatIsTheInputIsRefused) {
  // "TessalyStudio -dump_txt -i movie.mp4 >> movie.mp4", with and without -o.
  const auto before = ReadAll(media_);
  // The case with -o matters too: the framing line ends go to standard output even then, and here
  // they would be appended to the movie.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-dump_txt", "-i", media_.string()},
        std::vector<std::string>{"-dump_txt", "-i", media_.string(), "-o", (dir_ / "movie.txt").string()}}) {
    std::FILE* appended = std::fopen(media_.c_str(), "ab");
    ASSERT_NE(appended, nullptr);
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(RunConsoleDump(args, appended, err), 1);
    std::fclose(appended);
    EXPECT_EQ(ReadAll(err), "TessalyStudio: cannot write standard output: it is the media file being dumped\n");
    std::fclose(err);
    EXPECT_EQ(ReadAll(media_), before);
  }
  // The refusal comes before any output is prepared, so movie.txt does not appear either.
  EXPECT_EQ(Files(), std::vector<std::string>{"movie.mp4"});
}

TEST_F(ConsoleDump, FailedExportKeepsTheOlderOutput) {
  const fs::path txt = dir_ / "movie.txt";
  Write(txt, {'o', 'l', 'd'});
  test::DebugCapture debug;
  // The input is missing, so the export fails after an older movie.txt already exists. The
  // successful run further down shows that the same file can be replaced.
  EXPECT_EQ(Run({"-dump_txt", "-i", (dir_ / "missing.mp4").string(), "-o", txt.string()}), 1);
  EXPECT_EQ(ReadAll(txt), "old");
  EXPECT_EQ(Run({"-dump_txt", "-i", media_.string(), "-o", txt.string()}), 0);
  EXPECT_NE(ReadAll(txt), "old");
}

TEST_F(ConsoleDump, ParseStoppedAtStructureErrorStillCounts) {
  // A moov that claims more bytes than the file holds; an atom with a
  // negative 64-bit size.
  for (const Box& tail : {Box("moov").sizeField(0x1000).zeros(8), Box("free").large(0x8000000000000000ull)}) {
    test::Bytes bytes = Box("ftyp").code("isom").u32(0).Build();
    test::PutBytes(bytes, tail.Build());
    Write(media_, bytes);
    std::FILE* out = std::tmpfile();
    const std::vector<std::string> args{"-dump_txt", "-i", media_.string()};
    // A damaged structure is not a failed dump: what was parsed up to the error is written and the
    // exit code is 0.
    ASSERT_EQ(RunConsoleDump(args, out, err_), 0);
    EXPECT_NE(ReadAll(out).find(" ftyp <Size : 0x0000000000000010>"), std::string::npos);
    std::fclose(out);
  }
  EXPECT_EQ(ReadAll(err_), "");
}

TEST_F(ConsoleDump, DepthIsSixBlanksALevel) {
  // Three 8-byte headers come before the mdhd, so it starts at 24 or 0x18. Its size is 8 + 4 + 20
  // = 32 or 0x20. At depth 3 it is indented by 3 x 6 = 18 blanks and its fields by 24.
  test::Bytes bytes = Box("moov")
                          .child(Box("trak").child(Box("mdia").child(test::Box("mdhd").full(0, 0).zeros(20))))
                          .Build();
  Write(media_, bytes);
  const fs::path txt = dir_ / "movie.txt";
  ASSERT_EQ(Run({"-dump_txt", "-i", media_.string(), "-o", txt.string()}), 0);
  const std::string text = ReadAll(txt);
  EXPECT_NE(text.find("\r\n" + std::string(18, ' ') + "0x0000000000000018 mdhd <Size : 0x0000000000000020>"),
            std::string::npos);
  // The mdhd's fields one level deeper still.
  EXPECT_NE(text.find("\r\n" + std::string(24, ' ') + "Version                  : 0\r\n"), std::string::npos);
}

TEST_F(ConsoleDump, AnEarlierCancelNeverCutsAnExport) {
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFile(test::FixturePath("sample.mp4")), S_OK);
  const fs::path txt = dir_ / "sample.txt";
  {
    // A progress window left cancelled by an earlier job.
    test::FakeProcessingScope window(test::FakeProcessingForm::kNever, true);
    // Confirms that the stale cancel is really in force. Without it the successful export below
    // would prove nothing about the reset.
    ASSERT_TRUE(IsProcessingCanceled());
    EXPECT_TRUE(ExportTXT(txt.string(), parser));
  }
  const std::string text = ReadAll(txt);
  std::size_t rows = 0;
  // Each table row contains this text once, so counting it shows whether a table was cut short.
  for (std::size_t at = text.find(") Sample Size : "); at != std::string::npos; at = text.find(") Sample Size : ", at + 1))
    ++rows;
  EXPECT_EQ(rows, 12u + 20u);  // the video and the audio track, every row
}

// A progress window whose Cancel is pressed while a table is being written;
// the reset at the export's start does not undo it.
class CancelDuringExport : public test::FakeProcessingForm {
 public:
  // Changes the flag and leaves cancelAfter alone, so the pending cancel survives the reset.
  void SetCanceled(bool c) override { canceled = c; }
};

TEST_F(ConsoleDump, ACancelDuringTheExportFailsAndKeepsTheTarget) {
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFile(test::FixturePath("sample.mp4")), S_OK);
  const fs::path txt = dir_ / "sample.txt";
  Write(txt, {'o', 'l', 'd'});
  // A plain pointer to a window that the unique_ptr returned by the factory owns. It may be used
  // until CloseProcessingForm(), which is why polls is read before that call.
  CancelDuringExport* made = nullptr;
  SetProcessingFormFactory([&made] {
    auto form = std::make_unique<CancelDuringExport>();
    // Lets the export pass its first polls, so that the cancel arrives when writing has already
    // begun.
    form->cancelAfter = 3;
    made = form.get();
    return form;
  });
  ShowProcessingForm();
  std::string reason;
  test::DebugCapture debug;
  EXPECT_FALSE(ExportTXT(txt.string(), parser, &reason));
  ASSERT_NE(made, nullptr);
  EXPECT_GT(made->polls, 3);
  CloseProcessingForm();
  // The factory holds a reference to the local variable made, so it must be taken out before this
  // test returns.
  SetProcessingFormFactory(nullptr);
  EXPECT_EQ(reason, "the export was cancelled");
  EXPECT_EQ(ReadAll(txt), "old");
  // The partly written text is gone as well: besides the movie, just the old target is left.
  EXPECT_EQ(Files(), (std::vector<std::string>{"movie.mp4", "sample.txt"}));
}

TEST_F(ConsoleDump, ExportTxtRefusesEveryProtectedFile) {
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFile(media_.string()), S_OK);
  const fs::path other = dir_ / "other.mp4";
  Write(other, {'m', 'e', 'd', 'i', 'a'});
  // A hard link is a second name for the same file with no link to resolve, so the protection has
  // to compare the files themselves and not their paths.
  fs::create_hard_link(other, dir_ / "same.mp4");
  TProtectedFiles views;
  views.Add(other.string());
  std::string reason;
  test::DebugCapture debug;
  EXPECT_FALSE(ExportTXT((dir_ / "same.mp4").string(), parser, &reason, &views));
  EXPECT_EQ(reason, "it is a file that is loaded or being read");
  EXPECT_EQ(ReadAll(other), "media");
  // The same list of protected files does not hinder an export to an unrelated name.
  EXPECT_TRUE(ExportTXT((dir_ / "free.txt").string(), parser, &reason, &views)) << reason;
}

TEST_F(ConsoleDump, ExportTxtAnswersFailureWithoutALoadedFile) {
  TQuickTimeParser parser;
  std::string reason;
  test::DebugCapture debug;
  EXPECT_FALSE(ExportTXT((dir_ / "x.txt").string(), parser, &reason));
  EXPECT_EQ(reason, "no media file is loaded");
  EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
}

// The built program, as a person at a terminal runs it.
int RunProgram(const std::string& args, std::string& output, const std::string& environment = "") {
  // The environment text stands directly before the program's path and has to end with a blank.
  // The shell splits args, so paths are passed in single quotes. Standard error is merged into the
  // captured output.
  const std::string command = environment + TESSALY_STUDIO_EXE + " " + args + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose() returns a wait status and not an exit code. A program ended by a signal is reported
  // as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The built program with its standard output a pipe nobody reads: answers
// the exit code and what it wrote on standard error.
int RunIntoClosedPipe(const std::vector<std::string>& args, std::string& error) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return -1;
  ::close(out[0]);
  // The read end of out is already closed at this point, so neither process holds one and the
  // child's output meets a broken pipe.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(err[0]);
    // execv() wants pointers to non-const characters and a null at the end. The pointers refer to
    // strings in args, which stay alive until the call.
    std::vector<char*> argv{const_cast<char*>(TESSALY_STUDIO_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TESSALY_STUDIO_EXE, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // Reading goes on until end of file, which comes only when every write end is closed. That is
  // why the parent has closed its own copy of err[1].
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) error.append(buffer, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal becomes 128 plus its number, as shells do. SIGPIPE would give 128 + 13 =
  // 141, which cannot be mistaken for the exit code 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(ConsoleDump, AClosedPipeIsAFailedWriteNotASilentEnd) {
  // "TessalyStudio -dump_txt -i movie.mp4 | head" once head has gone.
  std::string error;
  // Exit code 1 shows that the program met the broken pipe as a write error and reported it, and
  // was not ended by the signal.
  EXPECT_EQ(RunIntoClosedPipe({"-dump_txt", "-i", test::FixturePath("sample.mp4")}, error), 1);
  EXPECT_EQ(error, "TessalyStudio: cannot write standard output: Broken pipe\n");
}

TEST_F(ConsoleDump, InputsThatAreNoMediaFileSaySo) {
  const fs::path fifo = dir_ / "fifo.mp4";
  // Opening a pipe without a writer would wait for one. The input's type therefore has to be
  // checked before it is opened, or this case would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // This file is never created, so the expected reason is that it does not exist. The message
  // shows the line feed as a backslash and an n.
  const fs::path odd = dir_ / "two\nlines.mp4";
  const struct {
    std::string input;
    std::string line;
  } cases[] = {
      {fifo.string(), "TessalyStudio: cannot load " + fifo.string() + ": it is not a regular file\n"},
      {"/dev/null", "TessalyStudio: cannot load /dev/null: it is not a regular file\n"},
      // A line feed in the name must not split the error line.
      {odd.string(), "TessalyStudio: cannot load " + (dir_ / "two\\nlines.mp4").string() + ": no such file\n"},
  };
  for (const auto& c : cases) {
    std::FILE* err = std::tmpfile();
    test::DebugCapture debug;
    const std::vector<std::string> args{"-dump_txt", "-i", c.input};
    EXPECT_EQ(RunConsoleDump(args, out_, err), 1);
    EXPECT_EQ(ReadAll(err), c.line);
    std::fclose(err);
  }
}

TEST_F(ConsoleDump, TheProgramDispatches) {
  std::string output;
  EXPECT_EQ(RunProgram("-Dump_Txt -i '" + media_.string() + "'", output), 0);
  EXPECT_NE(output.find("Atom/Box structure\r\n"), std::string::npos);

  output.clear();
  EXPECT_EQ(RunProgram("-o", output), 1);
  // A single -o is enough for console mode, although nothing can be dumped without -dump_txt. The
  // framing line ends from standard output surround the error line because both streams are
  // merged.
  EXPECT_EQ(output, "\r\nTessalyStudio: nothing written: -dump_txt was not given\n\r\n");

  // No console option and no display: one line on standard error, never a window.
  output.clear();
  // QT_QPA_PLATFORM is removed as well, because a platform set there could let Qt start without a
  // display.
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  const std::string command = noDisplay + TESSALY_STUDIO_EXE + " '" + media_.string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
#ifdef TESSALY_WINDOW_BUILT
  // Code 2 sets a missing display apart from a failed dump, which exits with 1.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(output, "TessalyStudio: no display to open the window on (set DISPLAY), and no -dump_txt given "
                    "for the structure text\n");
#else
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(output.find("not built"), std::string::npos);
#endif
}

TEST_F(ConsoleDump, TheConsoleModeLoadsNoGuiLibrary) {
  // The loader names every library it maps; the window program's are loaded
  // only for a window.
  std::string output;
  // LD_DEBUG=files makes the loader report on standard error, which RunProgram() merges into
  // output.
  EXPECT_EQ(RunProgram("-dump_txt -i '" + media_.string() + "' -o '" + (dir_ / "t.txt").string() + "'",
                       output, "LD_DEBUG=files "),
            0);
  // A library that must be present serves as the control. If the loader had printed nothing, the
  // two checks for absent names would pass without meaning.
  EXPECT_NE(output.find("libfmt"), std::string::npos) << "the loader said nothing";
  EXPECT_EQ(output.find("libQt"), std::string::npos);
  EXPECT_EQ(output.find(kWindowModuleName), std::string::npos);
}

}  // namespace
}  // namespace tessaly
