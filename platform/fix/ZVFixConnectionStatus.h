#pragma once
// The text connection-status message: MsgType "US", the connection name in
// 9606, the state in 9604 ('1' up, '0' down) and the alert-suppression flag
// in 9605 ('Y' or 'N').
#include <string>

#include <fix/ZVFixMessage.h>

class ZVFixConnectionStatus : public ZVFixMessage {
public:
    static constexpr int ConnNameTag = 9606;
    static constexpr int StatusTag = 9604;
    static constexpr int SuppressAlertTag = 9605;

    ZVFixConnectionStatus(const std::string& connName, bool isUp, bool suppressAlert)
    {
        putField(35, "US");
        putField(ConnNameTag, connName);
        putField(StatusTag, isUp ? "1" : "0");
        putField(SuppressAlertTag, suppressAlert ? "Y" : "N");
    }
};
