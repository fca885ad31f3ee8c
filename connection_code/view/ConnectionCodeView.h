#pragma once

#include <functional>

#include <QFrame>
#include <QString>

class AnsiCodePageProvider;

// Control 1038 of the server page: a black frame over which the connection
// code is drawn, encoded afresh from the page's fields at every paint.
class ConnectionCodeView : public QFrame {
    Q_OBJECT

public:
    // text gives the connection code's text at the moment of painting.
    ConnectionCodeView(std::function<QString()> text, AnsiCodePageProvider& ansiCodePage,
                       QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QString()> m_text;
    AnsiCodePageProvider& m_ansiCodePage;
};

// "**" + address + "*" + port + "*": what a device reads to find the server.
QString ConnectionCodeText(const QString& ipText, const QString& portText);
