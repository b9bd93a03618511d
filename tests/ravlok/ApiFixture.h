#pragma once

#include "Ravlok32.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace ravlok::testkit {

// A private settings folder (XDG_CONFIG_HOME) for each test, and the library's bus closed and
// its credit and statistics cleared around it: the library is one per process.
class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ravlok-api-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        reset();
    }
    void TearDown() override {
        reset();
        std::filesystem::remove_all(m_dir);
    }
    void writePortMap(const std::string& text) { std::ofstream(m_dir + "/Ravlok32.ini") << text; }
    const std::string& dir() const { return m_dir; }

private:
    static void reset() {
        CloseMDB();
        GetMDBCredit(nullptr, -1);
        GetMDBCoinStat(nullptr, -1);
        GetMDBBillStat(nullptr, -1);
    }
    std::string m_dir;
};

} // namespace ravlok::testkit
