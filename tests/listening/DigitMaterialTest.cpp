// SPDX-License-Identifier: GPL-3.0-or-later
// The material folder: a complete set found, every missing digit named, a
// path that is no folder refused.

#include "listening/DigitMaterial.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace phonara {
namespace {

namespace fs = std::filesystem;

class DigitMaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("phonara-digits-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (int d = 0; d < 10; ++d) std::ofstream(folder_ / digitFileName(d)) << "x";
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(DigitMaterialTest, FindsEveryDigitsFile) {
    const DigitMaterial material = findDigitMaterial(folder_.string());
    ASSERT_TRUE(material.ok) << material.message;
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ(material.paths[static_cast<std::size_t>(d)], (folder_ / (std::to_string(d) + ".wav")).string());
}

TEST_F(DigitMaterialTest, NamesWhatIsMissing) {
    fs::remove(folder_ / "3.wav");
    fs::remove(folder_ / "7.wav");
    fs::create_directory(folder_ / "7.wav");  // a folder is no recording
    std::ofstream(folder_ / "3.WAV") << "x";  // nor is another spelling
    const DigitMaterial material = findDigitMaterial(folder_.string());
    EXPECT_FALSE(material.ok);
    EXPECT_NE(material.message.find(": 3.wav, 7.wav."), std::string::npos) << material.message;
    EXPECT_EQ(material.paths[0], "");
}

TEST_F(DigitMaterialTest, RefusesWhatIsNoFolder) {
    for (const fs::path& path : {folder_ / "0.wav", folder_ / "absent"}) {
        const DigitMaterial material = findDigitMaterial(path.string());
        EXPECT_FALSE(material.ok);
        EXPECT_NE(material.message.find("n'est pas un dossier"), std::string::npos) << material.message;
    }
}

}  // namespace
}  // namespace phonara
