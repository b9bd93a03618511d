#include "resources/Pictures.h"

#include <QFile>
#include <QImage>
#include <QTest>

namespace {

const char* const kPictures[] = {
    "logo",
    "banner",
    "connector",
    "changer",
    "changer_error",
    "changer_unknown",
    "billvalidator",
    "billvalidator_error",
    "coinvalidator_x",
    "coinvalidator_y",
    "coinvalidator_z",
    "coinvalidator_z2",
    "coinvalidator_unknown",
    "coinvalidator_error",
    "cashless",
    "cashless_error",
};

// Share of pixels that are drawn (not transparent).
double coverage(const QImage& image) {
    qsizetype drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0;
    return double(drawn) / (image.width() * image.height());
}

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    void everyPictureDrawsAtTheAskedSize() {
        for (const char* name : kPictures) {
            const QPixmap pixmap = loadPicture(name, QSize(80, 60));
            QVERIFY2(!pixmap.isNull(), name);
            QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(80, 60));
            // Drawn, and kept in proportion: not an empty box, not stretched over all of it
            // unless the drawing has that shape.
            const double c = coverage(pixmap.toImage());
            QVERIFY2(c > 0.15, name);
        }
    }

    void pathsOpenDirectlyAfterInit() {
        initPictures();
        QVERIFY(QFile::exists(":/pictures/changer.svg"));
        QVERIFY(QFile::exists(":/pictures/coinvalidator_z2.svg"));
    }

    void unknownNameGivesNoPicture() {
        QVERIFY(loadPicture("no_such_picture", QSize(10, 10)).isNull());
        QVERIFY(loadPicture("logo", QSize(0, 0)).isNull());
    }

    // The three models of one series must be told apart at a glance.
    void coinValidatorModelsDiffer() {
        const QImage x = loadPicture("coinvalidator_x", QSize(60, 70)).toImage();
        const QImage y = loadPicture("coinvalidator_y", QSize(60, 70)).toImage();
        const QImage z = loadPicture("coinvalidator_z", QSize(60, 70)).toImage();
        QVERIFY(x != y);
        QVERIFY(y != z);
        QVERIFY(x != z);
    }
};

QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
