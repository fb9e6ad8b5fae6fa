/*
 * Checks the two file views and the set of files protected through them. Each test starts from two
 * identical small media files in a fresh folder and loads them into views by number. Loading fills
 * a view's parser, stream and name; unloading or a failed load empties it again. The protected set
 * follows what is loaded at the time it is asked for.
 */
#include "studio/view_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "box_builder.h"
#include "capture.h"
#include "fake_processing_form.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

class ViewFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    movie = dir / "movie.mp4";
    other = dir / "other.mp4";
    // Each box is 16 bytes: an 8-byte header plus 8 bytes of content. That makes the stream size
    // of 32 and the two child atoms expected below.
    const test::Bytes bytes = test::File({test::Box("ftyp").code("isom").u32(0), test::Box("free").zeros(8)});
    for (const std::string& name : {movie, other}) {
      test::WriteFileText(name, std::string(bytes.begin(), bytes.end()));
    }
  }
  // Declared before files, so the views let go of their files before the folder is destroyed.
  test::TempFolder dir;
  std::string movie, other;
  TViewFiles files;
};

TEST_F(ViewFilesTest, LoadAndUnloadOwnTheParserStreamNameAndFlag) {
  TViewFile& view = files.View(0);
  ASSERT_TRUE(view.Load(movie));
  EXPECT_TRUE(view.IsLoaded());
  EXPECT_EQ(view.FileName(), movie);
  ASSERT_NE(view.Stream(), nullptr);
  EXPECT_EQ(view.Stream()->Size(), 32);
  EXPECT_EQ(view.Parser()->MainAtom()->ChildAtoms().size(), 2u);
  view.SetChangedOnDisk(true);
  view.Unload();
  EXPECT_FALSE(view.IsLoaded());
  EXPECT_TRUE(view.FileName().empty());
  EXPECT_EQ(view.Stream(), nullptr);
  EXPECT_FALSE(view.ChangedOnDisk());
  // Set on an empty view this time, to show that Load itself clears the flag and not only Unload.
  view.SetChangedOnDisk(true);
  ASSERT_TRUE(view.Load(movie));
  EXPECT_FALSE(view.ChangedOnDisk());
  // Any view number but 1 is view 0.
  EXPECT_EQ(&files.View(-1), &view);
  EXPECT_NE(&files.View(1), &view);
}

TEST_F(ViewFilesTest, FailedAndCancelledLoadsLeaveTheViewEmpty) {
  TViewFile& view = files.View(1);
  ASSERT_TRUE(view.Load(movie));
  // Starts as true to prove that a plain failure writes false. The view held a file before, and
  // the failed load drops that one too.
  bool canceled = true;
  EXPECT_FALSE(view.Load(dir / "missing.mp4", {}, &canceled));
  EXPECT_FALSE(canceled);
  EXPECT_FALSE(view.IsLoaded());
  EXPECT_TRUE(view.FileName().empty());
  {
    test::FakeProcessingScope window(test::FakeProcessingForm::kNever, true);
    EXPECT_FALSE(view.Load(movie, {}, &canceled));
    EXPECT_TRUE(canceled);
  }
  EXPECT_FALSE(view.IsLoaded());
  EXPECT_FALSE(files.ProtectedFiles().Contains(movie));
}

TEST_F(ViewFilesTest, ProtectedFilesAreBothViewsFilesByIdentity) {
  ASSERT_TRUE(files.View(0).Load(movie));
  ASSERT_TRUE(files.View(1).Load(other));
  // A second name for the same file, so comparing paths would miss it.
  fs::create_hard_link(movie, dir / "hard.mp4");
  // Renamed after loading: still the loaded file.
  fs::rename(other, dir / "renamed.mp4");
  const TProtectedFiles protectedFiles = files.ProtectedFiles();
  EXPECT_TRUE(protectedFiles.Contains(dir / "hard.mp4"));
  EXPECT_TRUE(protectedFiles.Contains(dir / "renamed.mp4"));
  test::WriteFileText(dir / "new.txt", "x");
  EXPECT_FALSE(protectedFiles.Contains(dir / "new.txt"));
  files.View(1).Unload();
  EXPECT_FALSE(files.ProtectedFiles().Contains(dir / "renamed.mp4"));
  EXPECT_TRUE(files.ProtectedFiles().Contains(movie));
}

}  // namespace
}  // namespace tessaly
