#pragma once
// FIX MsgType (tag 35) as an enumeration over one process-wide table of
// names and wire values. A wire value the table does not know is kept as a
// user-defined type with its own text, so any message type passes through.
#include <cstddef>
#include <string>

#include <fix/ZVFixBuffer.h>

#include <QVBase/QVHashFunction.h>

struct ZVFixBufferHash {
    unsigned long operator()(const ZVFixBuffer& b) const noexcept { return qvHashFunction(b._data, b._curSize); }
};

struct ZVFixMessageTypeEntry {
    int _enum = -1;
    std::string _name;
    std::string _fixValue;
};

class ZVFixMessageType {
public:
    // A fixed underlying type, so any int read from outside converts without harm.
    enum Enum : int {
        Invalid = -1,
        Heartbeat = 0,
        TestRequest = 1,
        ResendRequest = 2,
        Reject = 3,
        SequenceReset = 4,
        Logout = 5,
        IndicationOfInterest = 6,
        Advertisement = 7,
        ExecutionReport = 8,
        OrderCancelReject = 9,
        Logon = 10,
        News = 11,
        Email = 12,
        OrderSingle = 13,
        OrderList = 14,
        OrderCancelRequest = 15,
        OrderReplaceRequest = 16,
        OrderStatusRequest = 17,
        Allocation = 18,
        ListCancelRequest = 19,
        ListExecute = 20,
        ListStatusRequest = 21,
        ListStatus = 22,
        AllocationAck = 23,
        DontKnowTrade = 24,
        QuoteRequest = 25,
        Quote = 26,
        QuoteCancel = 27,
        QuoteAck = 28,
        SettlementInstructions = 29,
        MktDataRequest = 30,
        MktDataSnapshot = 31,
        MktDataIncrement = 32,
        MktDataRequestReject = 33,
        MassQuote = 34,
        QuoteStatusRequest = 35,
        SecurityDefinitionRequest = 36,
        SecurityDefinition = 37,
        SecurityStatusRequest = 38,
        SecurityStatus = 39,
        TradingSessionStatusRequest = 40,
        TradingSessionStatus = 41,
        BusinessMessageReject = 42,
        UserDefined = 43,
        ConnectionStatus = 44,
        GroupOrder = 45,
        GroupReport = 46,
        Subscription = 47,
        CrossMessage = 48,
        OrderAdmin = 49,
        GroupOrderEntry = 50,
        SwingTrade = 51,
        ClientNotice = 52,
        SingleQuoteAck = 53,
        SingleQuoteCancel = 54,
        BidRequest = 55,
        BidResponse = 56,
        ListStrikePrice = 57,
        Portfolio = 58,
        TcRevision = 59,
        TradeReport = 60,
        ExchangeTradeReport = 61,
        GroupEntry = 62,
        OrderAllocEntry = 63,
        OrderSessionEntry = 64,
        AllocOrderEntry = 65,
        AllocExecEntry = 66,
        AllocEntry = 67,
        AllocFeeEntry = 68,
        LogonTypeEntry = 69,
        IOIQualEntry = 70,
        RoutingEntry = 71,
        ReportBrokerEntry = 72,
        SymbolEntry = 73,
        TextEntry = 74,
        ClientNoticeChargeEntry = 75,
        ClientNoticeAmtEntry = 76,
        PortfBlockEntry = 77,
        PortfOrderEntry = 78,
        ListStatusEntry = 79,
        OrderListEntry = 80,
        OrderListAllocEntry = 81,
        OrderListSessionEntry = 82,
        MassQuoteSet = 83,
        MassQuoteEntry = 84,
        MassQuoteCancelEntry = 85,
        QuoteRequestEntry = 86,
        MktDataEntry = 87,
        CrossOrder = 88,
        CrossOrderCancel = 89,
        CrossOrderModification = 90,
        CrossOrderEntry = 91,
        CrossOrderAllocEntry = 92,
        CrossOrderSessionEntry = 93,
        NestedPartyEntry = 94,
        MultilegOrderEntry = 95,
        MultilegBlockEntry = 96,
        ParentLinkageEntry = 97,
        ErrorDetailsEntry = 98,
        AllocationReport = 99,
        DerivativeSecurityListRequest = 100,
        DerivativeSecurityList = 101,
        UndSecEntry = 102,
        SecEntry = 103,
        OrderRecovery = 104,
        OrderRecoveryReject = 105,
        SingleQuoteRequest = 106,
        QVMktDataSnapshot = 107,
        QVMktDataEntry = 108,
        MktDataTypeEntry = 109,
        MktDataReqInstrEntry = 110,
        MktDataSnapshotEntry = 111,
        TradeCaptureRpt = 112,
        TradeCaptureRptSideEntry = 113,
        PartySubIDEntry = 114,
        PartiesEntry = 115,
        AmexNewCrossEntry = 116,
        AmexReplaceCrossEntry = 117,
        AmexCancelCrossEntry = 118,
        AmexPartyIDEntry = 119,
        AmexContraEntry = 120,
        AmexNewOrderRequest = 121,
        AmexReplaceRequest = 122,
        AmexCancelRequest = 123,
        AmexExecReport = 124,
        ICETraderLogonRequest = 125,
        ICETraderLogonResponse = 126,
        ICETraderLogoutResponse = 127,
        LMEOrderSingle = 128,
        LMEOrderReplaceReq = 129,
        LMEOrderCancelReq = 130,
        LMEMultilegOrderEntry = 131,
        LMEExecutionReport = 132,
        LMEMultilegResponse = 133,
        MultiLegOrder = 134,
        MultiLegOrderCancel = 135,
        MultiLegOrderLegEntry = 136,
        InstrumentLeg = 137,
        QuoteStatusReqLegEntry = 138,
        ISEMultiLegOrder = 139,
        IOITraderEntry = 140,
        UserRequestMessage = 141,
        UserResponseMessage = 142,
        TradeCaptureReportReq = 143,
        TradeCaptureReportReqAck = 144,
        OrderMassCancelReq = 145,
        StrategyTriggerDetailsEntry = 146,
        StdCrossOrder = 147,
        CrossOrderStdSideEntry = 148,
        CrossOrderStdAllocEntry = 149,
        CrossOrderStdSessionEntry = 150,
        LegAllocEntry = 151,
        LegEntry2 = 152,
        TradeCaptureRptAck = 153,
        ConfirmationRequest = 154,
        ConfirmationAck = 155,
        Confirmation = 156,
        ZVBOXFixPIPOrder = 157,
        ZVBOXFixPIPOrderEntry = 158,
        ISEMultiLegCancelRequest = 159,
        ISEMultiLegReplaceRequest = 160,
        TrdRegTimeStamps = 161,
        FXLnkEntry = 162,
        ContraBrokerEntry = 163,
        StreamAssignmentRequest = 164,
        StreamAssignmentReport = 165,
        StreamAssignmentReportACK = 166,
        ZVGeneric1 = 167,
        ZVGeneric2 = 168,
        ZVGeneric3 = 169,
        ZVGenericEntry1 = 170,
        ZVGenericEntry2 = 171,
        ZVGenericEntry3 = 172,
        OrderMassCancelReport = 173,
        CheckDetailsEntry = 174,
        TrdInstrmtLegEntry = 175,
        BulkQuoteMessage = 176,
        BulkQuoteAck = 177,
        QuoteEntryList = 178,
        QuoteAckList = 179,
        ZVGeneric4 = 180,
        ZVGeneric5 = 181,
        ZVGenericEntry4 = 182,
        ZVGenericEntry5 = 183,
        QVUserRequest = 184,
        QuoteRequestReject = 185,
        OrderMassStatusRequest = 186,
        QuoteStatusReport = 187,
        LadderEntry = 188,
        LadderSideEntry = 189,
        RungEntry = 190,
        Ladder = 191,
        LadderState = 192,
        LadderStateEntry = 193,
        LadderStateSideEntry = 194,
        RungStateEntry = 195,
        LadderExecution = 196,
        LadderSessionOpen = 197,
        LadderSessionOpenResponse = 198,
        Figuration = 199,
        OrderMassActionRequest = 200,
        UserNotification = 201,
        OrderMassActionReport = 202,
        QuoteResponse = 203,
        SecurityListRequest = 204,
        SecurityList = 205,
        BIDSSponsoredFirmsEntry = 206,
        BIDSClientConn = 207,
        BIDSConfirmChangeRequest = 208,
        BIDSRejectingChangeRequest = 209,
        QVUserRequestReject = 210,
        StipulationsEntry = 211,
        UnderlyingStipulationsEntry = 212,
        SecurityAltIDEntry = 213,
        UndSecAltIDEntry = 214,
        UndInstrmtEntry = 215,
        PostTradeRequest = 216,
        PostTradeResponse = 217,
        CpctyConfEntry = 218,
        SettlPartiesEntry = 219,
        DlvyInstEntry = 220,
        TradewebQuoteAck = 221,
        TradewebExecutionAck = 222,
        MultiLegSideEntry = 223,
        AllocationReportAck = 224,
        AllocAckEntry = 225,
        UserDisconnected = 226,
        NestedParties3Entry = 227,
        B2CQuoteEntry = 228,
        B2CQuoteIRSLegEntry = 229,
        B2CSpreadSwitchQuoteEntry = 230,
        TradeCaptureDateEntry = 231,
        EventEntry = 232,
        UserDefinedEntry = 233,
        LegSecAltIDEntry = 234,
        RootPartiesEntry = 235,
        RootSubPartiesEntry = 236,
    };

    ZVFixMessageType() = default;
    // Implicit, so a message type can be given as a bare enumerator.
    ZVFixMessageType(Enum e);
    explicit ZVFixMessageType(const std::string& fixValue);

    void setFixValue(const char* fixValue, size_t length);
    void setFixValue(const std::string& fixValue) { setFixValue(fixValue.data(), fixValue.size()); }

    // Reads tag 35 of a text FIX message.
    void setFromFixMessage(const char* text, size_t length, char tagDelimiter, char pairDelimiter);
    void setFromFixMessage(const char* text, size_t length);
    void setFromFixMessage(const std::string& text, char tagDelimiter, char pairDelimiter)
    {
        setFromFixMessage(text.data(), text.size(), tagDelimiter, pairDelimiter);
    }
    void setFromFixMessage(const std::string& text) { setFromFixMessage(text.data(), text.size()); }

    // From a table name; keeps any user-defined text.
    void set(const std::string& name);

    const std::string& fixValue() const;
    const std::string& asString() const;
    operator const std::string&() const { return asString(); }

    Enum value() const noexcept { return static_cast<Enum>(_enum); }
    bool isValid() const { return isValid(_enum); }
    bool isAdminType() const noexcept;
    bool isUserDefined() const noexcept { return _enum == UserDefined; }

    bool operator==(const ZVFixMessageType& other) const noexcept;
    bool operator!=(const ZVFixMessageType& other) const noexcept { return !(*this == other); }
    bool operator==(Enum e) const noexcept { return _enum == e; }
    bool operator!=(Enum e) const noexcept { return _enum != e; }
    // By value, then by user-defined text.
    bool operator<(const ZVFixMessageType& other) const noexcept;

    static int cardinality();
    static bool isValid(int value);
    static std::string all(char separator);

    static const std::string InvalidStr;

private:
    int _enum = Invalid;
    std::string _userDefinedType;
};
