// The settings file readers on whatever a file may hold: the application's profile file (read,
// then one key written, which must change that key and nothing else) and the library's port map.
#include "FuzzInput.h"
#include "api/PortMap.h"
#include "settings/ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>
#include <string>

namespace {

struct Key {
    const char* section;
    const char* key;
};
// What the application reads, and a few neighbours a write must leave alone.
constexpr std::array<Key, 7> kKeys{{{"BusSetup", "COM"},
                                    {"BusSetup", "Poll"},
                                    {"BusSetup", "DebugWin"},
                                    {"BusSetup", "ScanVec"},
                                    {"Ports", "COM1"},
                                    {"Other", "Poll"},
                                    {"", "Poll"}}};

// In memory where the machine has it: every write ends with an fsync.
QString tempTemplate() {
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isWritable() ? shm + "/velt-fuzz-XXXXXX" : QString();
}

const QString& folder() {
    static const QString pattern = tempTemplate();
    static QTemporaryDir dir = pattern.isEmpty() ? QTemporaryDir() : QTemporaryDir(pattern);
    static const bool pointed = [] {
        // The port map lives next to the settings.
        return setenv("XDG_CONFIG_HOME", dir.path().toUtf8().constData(), 1) == 0;
    }();
    FUZZ_CHECK(dir.isValid() && pointed);
    static const QString path = dir.path();
    return path;
}

void writeFile(const QString& path, std::span<const uint8_t> bytes) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()));
}

void profileFile(std::span<const uint8_t> bytes, uint8_t which) {
    const QString path = folder() + "/veltRavlokTester.ini";
    writeFile(path, bytes);
    ProfileFile file(path);

    std::array<QString, kKeys.size()> before;
    for (size_t i = 0; i < kKeys.size(); ++i) {
        before[i] = file.readString(kKeys[i].section, kKeys[i].key, "<none>");
        file.readInteger(kKeys[i].section, kKeys[i].key, -1);
        ProfileFile::parseInteger(before[i]);
    }

    const Key& target = kKeys[which % 4]; // one of the application's own keys
    const QString value = QString::number(which * 7);
    FUZZ_CHECK(file.writeString(target.section, target.key, value));
    for (size_t i = 0; i < kKeys.size(); ++i) {
        const QString now = file.readString(kKeys[i].section, kKeys[i].key, "<none>");
        if (&kKeys[i] == &target)
            FUZZ_CHECK(now == value);
        else
            FUZZ_CHECK(now == before[i]);
    }
}

void portMap(std::span<const uint8_t> bytes) {
    writeFile(folder() + "/Ravlok32.ini", bytes);
    for (int port : {0, 1, 2, 3, 4, 5, -1}) {
        ravlok::api::PortTarget target;
        std::string why;
        if (!ravlok::api::lookUpPort(port, target, why))
            FUZZ_CHECK(!why.empty());
    }
    ravlok::api::PortTarget target;
    std::string why;
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!ravlok::api::parsePortValue(text, target, why))
        FUZZ_CHECK(!why.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t which = in.byte();
    const std::span<const uint8_t> bytes = in.rest();
    profileFile(bytes, which);
    portMap(bytes);
    return 0;
}
