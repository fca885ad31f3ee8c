/*
 * Pins the exact text of a client's list row and combo box entry, and which strings are accepted
 * as a port number.
 */
#include <gtest/gtest.h>

#include "server/ClientRows.h"

TEST(ClientRows, TextsCharacterForCharacter) {
    EXPECT_EQ(ClientListRow("192.168.1.20", 50321), "IP: 192.168.1.20;   Port:50321; ");
    // 4 characters for "IP: ", 12 for the address, 4 for the semicolon and three spaces, 5 for
    // "Port:", 5 digits and 2 at the end make 32.
    EXPECT_EQ(ClientListRow("192.168.1.20", 50321).size(), 32u);
    EXPECT_EQ(ClientComboRow("192.168.1.20", 50321), "192.168.1.20 : 50321");
    EXPECT_EQ(ClientListRow("0.0.0.0", 0), "IP: 0.0.0.0;   Port:0; ");
    EXPECT_EQ(ClientComboRow("127.0.0.1", 7), "127.0.0.1 : 7");
}

TEST(ClientRows, PortTexts) {
    const struct {
        const char* text;
        int port;  // -1: not a port
    } cases[] = {
        {"8080", 8080}, {"0", 0},     {"65535", 65535}, {"00080", 80}, {"65536", -1},
        {"99999", -1},  {"", -1},     {"-1", -1},       {"+80", -1},   {" 80", -1},
        {"80 ", -1},    {"8o80", -1}, {"0x50", -1},
    };
    for (const auto& c : cases) {
        const auto port = ParsePortText(c.text);
        // An empty result becomes -1, which keeps it apart from the valid port 0.
        EXPECT_EQ(port ? int(*port) : -1, c.port) << '"' << c.text << '"';
    }
}
