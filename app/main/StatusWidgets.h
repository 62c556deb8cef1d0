#pragma once

#include <QColor>
#include <QWidget>

namespace tessaro {

// A five-step signal bar drawn as rising columns. The selected network kind
// draws its levels in its highlight colour fading towards white; the other
// in black fading towards white (and the widget is disabled).
class TSignalBar : public QWidget {
    Q_OBJECT
public:
    explicit TSignalBar(QWidget *parent = nullptr);

    int position() const { return position_; }
    void setPosition(int bars);  // 0..maximum
    int maximum() const { return 5; }
    void setLevelColour(const QColor &colour);
    QColor levelColour() const { return colour_; }

    QSize sizeHint() const override { return {46, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int position_ = 0;
    QColor colour_{Qt::black};
};

}  // namespace tessaro
