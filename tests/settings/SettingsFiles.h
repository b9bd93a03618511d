#pragma once
// What the settings tests share: reading and writing a file whole, and a fixture that gives each
// test its own config folder, fresh settings and the warnings a save shows.
#include "settings/BusSettings.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

class SettingsFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        BusSettings = TBusSettings{};
        previous = SetBusSetupWarningHandler([this](const QString& t) { warnings << t; });
    }
    void TearDown() override { SetBusSetupWarningHandler(previous); }

    QString iniPath() const { return dir.filePath("veltRavlokTester.ini"); }

    QTemporaryDir dir;
    QStringList warnings;
    BusSetupWarningHandler previous;
};
