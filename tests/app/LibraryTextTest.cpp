// Wherever a library operation fails, the window that made the call shows the library's own text
// for that code in its status panel 2, never a text of its own.
#include "AppFixture.h"
#include "billvalidator/HandleBLV.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"

#include <QPushButton>
#include <QtTest>

namespace {

// Where a failure shows: the operation that fails and the window that reports it.
enum class Place { Open, ChangerRead, ChangerPoll, BillRead, CoinRead, CoinPoll };

struct PlaceRow {
    const char* name;
    Place place;
};

const PlaceRow kPlaces[] = {
    {"OpenMDB in the main window", Place::Open},
    {"GetCHGInfo on Read", Place::ChangerRead},
    {"a changer poll record", Place::ChangerPoll},
    {"GetBLVStacker on Read", Place::BillRead},
    {"GetTevoInfo on Read", Place::CoinRead},
    {"a coin validator poll record", Place::CoinPoll},
};

const int kCodes[] = {MDB_ERR_NO_RESPONSE, MDB_ERR_NAK, MDB_ERR_CHECKSUM, MDB_ERR_IO,
                      MDB_ERR_DEVICE_FAULT};

// A different text for every code, with a character outside ASCII, so that neither a text of
// the window's own nor the text of another code passes.
QString libraryText(int code) {
    return QStringLiteral("Bibliothek %1: Gerät antwortet falsch").arg(code);
}

void deliver() {
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents();
}

// Makes the operation fail with code and returns panel 2 of the window that made the call.
QString failAt(Place place, int code) {
    switch (place) {
    case Place::Open:
        fake::setResult("OpenMDB", code);
        Main_Form->mdb_openClick();
        return AppFixture::panel(2);
    case Place::ChangerRead:
        FormCHG->show();
        fake::setResult("GetCHGInfo", code);
        FormCHG->Fgetcurr->click();
        return FormCHG->status->text(2);
    case Place::ChangerPoll: {
        FormCHG->show();
        TCHGPoll poll{};
        poll.Status = 1 << 28;
        poll.ErrorCode = code;
        fake::setRecord("GetLastCHGPoll", poll);
        fake::setResult("PollCHG", 1 << 28);
        CHGTimerProc();
        deliver();
        return FormCHG->status->text(2);
    }
    case Place::BillRead:
        FormBLV->show();
        fake::setResult("GetBLVStacker", code);
        FormBLV->Fgetcurr->click();
        return FormBLV->status->text(2);
    case Place::CoinRead:
        FormTevo->show();
        fake::setResult("GetTevoInfo", code);
        FormTevo->Fgetcurr->click();
        return FormTevo->status->text(2);
    case Place::CoinPoll: {
        FormTevo->show();
        TTevoPoll poll{};
        poll.Status = 1u << 28;
        poll.ErrorCode = code;
        fake::setRecord("GetLastTevoPoll", poll);
        fake::setResult("PollTevo", 2);
        HandleTevo::TevoTimerProc();
        deliver();
        return FormTevo->status->text(2);
    }
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Place)

class LibraryTextTest : public QObject {
    Q_OBJECT

private slots:
    void failureShowsTheLibraryText_data() {
        QTest::addColumn<Place>("place");
        QTest::addColumn<int>("code");
        for (const PlaceRow& p : kPlaces)
            for (int code : kCodes)
                QTest::addRow("%s, code %d", p.name, code) << p.place << code;
    }

    void failureShowsTheLibraryText() {
        QFETCH(Place, place);
        QFETCH(int, code);
        AppFixture app;
        for (int c : kCodes)
            fake::setErrorText(c, libraryText(c).toStdString());
        const QString shown = failAt(place, code);
        QCOMPARE(shown, libraryText(code));
        // The text was asked for this very code.
        bool asked = false;
        for (const fake::Call& call : fake::calls())
            asked = asked ||
                    (call.op == "GetMDBErrorMessage" && call.args == std::vector<int64_t>{code});
        QVERIFY(asked);
    }
};

QTEST_MAIN(LibraryTextTest)
#include "LibraryTextTest.moc"
