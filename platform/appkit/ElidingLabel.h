#pragma once
// A one-line text that never asks its window for more width than it is
// given, as a text field that truncates its tail: a text too long for the
// width loses its end ("…") and the whole text is the tooltip. text() and
// the accessible name stay the whole text, so a screen reader reads it all.

#include <QLabel>

namespace platform {

class ElidingLabel : public QLabel
{
public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    // Sets the text and the tooltip it needs; use this rather than setText,
    // which leaves the tooltip as it was.
    void setFullText(const QString &text);
    // Whether the text as shown lost its end.
    bool isElided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The text on one line, as wide as the label allows.
    QString shownText() const;
    void updateToolTip();
};

} // namespace platform
