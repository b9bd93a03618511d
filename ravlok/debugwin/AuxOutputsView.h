#pragma once

#include <QGroupBox>

#include <array>
#include <cstdint>
#include <optional>

class QLabel;

namespace ravlok::debugwin {

// A round lamp with a caption; green when on, greyed when disabled.
class AuxLamp : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn)
public:
    AuxLamp(const QString& caption, QWidget* parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    bool m_on = false;
};

// The four auxiliary outputs of the bus interface (auxOut1..auxOut4) and a note (auxNote) when
// the interface has none or the bus is closed.
class AuxOutputsView : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kOutputs = 4;

    explicit AuxOutputsView(QWidget* parent = nullptr);

    // outputs: bit 0 is output 1; nullopt when the interface has none.
    void showOutputs(std::optional<uint8_t> outputs, bool busOpen);

private:
    std::array<AuxLamp*, kOutputs> m_lamps{};
    QLabel* m_note = nullptr;
};

} // namespace ravlok::debugwin
