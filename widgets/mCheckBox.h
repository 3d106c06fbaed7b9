// A check box drawn with our own images, with a text beside it.
#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

class mCheckBox : public QWidget
{
    Q_OBJECT
public:
    explicit mCheckBox(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setChecked(bool on);
    bool isChecked() const { return m_checked; }
    void setTextFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setActive(bool on);
    // How many output strips stand side by side: narrower strips leave less room for the text.
    void setOutputCount(int outputs);
    QLabel *imageLabel() const { return m_image; }
    QLabel *textLabel() const { return m_text; }

signals:
    void onclicked(int i, QString title, bool enable);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showState();
    int m_index = 0;
    QString m_title;
    QLabel *m_image;
    QLabel *m_text;
    QPixmap m_checkedPixmap;
    QPixmap m_uncheckedPixmap;
    bool m_checked = false;
    int m_outputs = 12;
};
