// Packing a KMZ while the system fails one file operation after another
// (a full disk, an I/O error): every failure is reported, the previous
// export stays byte for byte, and no temporary archive is left beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "export/googleearth/kmz_package.h"
#include "support/temporary_folder.h"
#include "support/write_faults.h"

namespace corvanta {
namespace {

using corvanta::testing::folderContent;
using corvanta::testing::runWithEachFileFault;

TEST(KmzWriteFaults, ExportLeavesThePreviousArchive) {
  corvanta::testing::TemporaryFolder folder;
  corvanta::testing::TemporaryFolder pictures;
  // A document that hardly compresses, so that the archive takes several
  // writes, and a picture copied from a file.
  std::string document = "<kml>";
  unsigned state = 12345;
  while (document.size() < 200 * 1024) {
    state = state * 1103515245u + 12345u;
    document += static_cast<char>('A' + (state >> 16) % 26);
  }
  document += "</kml>";
  std::ofstream(pictures / "CVtmp0.png") << std::string(1000, 'p');
  const std::vector<KmzEntry> entries{kmzMemoryEntry("CorvantaReport.kml", document),
                                      kmzFileEntry(pictures / "CVtmp0.png", "CVtmp0.png")};
  const std::string output = folder / "site.kmz";

  for (const int error : {ENOSPC, EIO}) {
    SCOPED_TRACE(std::strerror(error));
    std::ofstream(output, std::ios::trunc) << "an older export";
    const auto before = folderContent(folder.path());
    const int operations = runWithEachFileFault(
        error, [&] { return !writeKmzPackage(output, entries, {}, 0); },
        [&](int n) { EXPECT_EQ(folderContent(folder.path()), before) << "fault at operation " << n; });
    // The temporary file, the archive's writes and close, then the sync,
    // close and rename of the replacement.
    EXPECT_GE(operations, 8);
    EXPECT_NE(folderContent(folder.path()), before);
    EXPECT_EQ(folderContent(pictures.path()).size(), 1u);
  }
}

}  // namespace
}  // namespace corvanta
