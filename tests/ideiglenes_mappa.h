// Test helpers: a fixture with a private scratch folder of its own, made fresh
// for each test and removed after it, whole files read and written, and the
// files below a folder listed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace kapcsolo::teszt {

template <class Alap = testing::Test>
class ideiglenes_mappa : public Alap {
 protected:
  void SetUp() override {
    std::string minta = (std::filesystem::temp_directory_path() / "kapcsolo_XXXXXX").string();
    ASSERT_NE(mkdtemp(minta.data()), nullptr);
    dir_ = minta;
  }
  void TearDown() override {
    std::error_code hiba;
    std::filesystem::remove_all(dir_, hiba);
  }

  std::filesystem::path dir_;
};

// A file's bytes (empty when it cannot be read).
inline std::string tartalom(const std::filesystem::path& p) {
  std::ifstream be(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(be), {});
}

// Makes `p` hold exactly `bajtok`.
inline void kiir(const std::filesystem::path& p, const std::string& bajtok) {
  std::ofstream ki(p, std::ios::binary | std::ios::trunc);
  ki.write(bajtok.data(), static_cast<std::streamsize>(bajtok.size()));
  ASSERT_TRUE(ki.good()) << p;
}

// Everything in a folder, as paths below it, sorted.
inline std::vector<std::string> fajlai(const std::filesystem::path& dir) {
  std::vector<std::string> n;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    n.push_back(e.path().lexically_relative(dir).string());
  std::sort(n.begin(), n.end());
  return n;
}

}  // namespace kapcsolo::teszt
