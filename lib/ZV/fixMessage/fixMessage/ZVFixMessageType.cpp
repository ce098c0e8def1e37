#include "ZVFixMessageType.h"

#include <atomic>
#include <vector>

#include <fix/ZVFixProtocol.h>
#include <fix/ZVFixTokenizer.h>
#include <rw/RWMutexLock.h>

#include <QVBase/QVHashMap.h>

// Built ahead of the load-time code of every unit (which runs at the default
// priority), so that code may use it.
const std::string ZVFixMessageType::InvalidStr __attribute__((init_priority(101))) = "*** Invalid ***";

namespace {

using EntryMap = QVHashMap<ZVFixBuffer, const ZVFixMessageTypeEntry*, ZVFixBufferHash>;

constexpr int NumSlots = 237;

struct Row {
    int _enum;
    const char* _name;
    const char* _fixValue;
};

using MT = ZVFixMessageType;

// clang-format off
constexpr Row Rows[] = {
    {MT::Heartbeat, "Heartbeat", "0"},
    {MT::TestRequest, "TestRequest", "1"},
    {MT::ResendRequest, "ResendRequest", "2"},
    {MT::Reject, "Reject", "3"},
    {MT::SequenceReset, "SequenceReset", "4"},
    {MT::Logout, "Logout", "5"},
    {MT::IndicationOfInterest, "IndicationOfInterest", "6"},
    {MT::Advertisement, "Advertisement", "7"},
    {MT::ExecutionReport, "ExecutionReport", "8"},
    {MT::OrderCancelReject, "OrderCancelReject", "9"},
    {MT::Logon, "Logon", "A"},
    {MT::News, "News", "B"},
    {MT::Email, "Email", "C"},
    {MT::OrderSingle, "OrderSingle", "D"},
    {MT::OrderList, "OrderList", "E"},
    {MT::OrderCancelRequest, "OrderCancelRequest", "F"},
    {MT::OrderReplaceRequest, "OrderReplaceRequest", "G"},
    {MT::OrderStatusRequest, "OrderStatusRequest", "H"},
    {MT::Allocation, "Allocation", "J"},
    {MT::ListCancelRequest, "ListCancelRequest", "K"},
    {MT::ListExecute, "ListExecute", "L"},
    {MT::ListStatusRequest, "ListStatusRequest", "M"},
    {MT::ListStatus, "ListStatus", "N"},
    {MT::AllocationAck, "AllocationAck", "P"},
    {MT::DontKnowTrade, "DontKnowTrade", "Q"},
    {MT::QuoteRequest, "QuoteRequest", "R"},
    {MT::Quote, "Quote", "S"},
    {MT::QuoteCancel, "QuoteCancel", "Z"},
    {MT::QuoteAck, "QuoteAck", "b"},
    {MT::SettlementInstructions, "SettlementInstructions", "T"},
    {MT::MktDataRequest, "MktDataRequest", "V"},
    {MT::MktDataSnapshot, "MktDataSnapshot", "W"},
    {MT::MktDataIncrement, "MktDataIncrement", "X"},
    {MT::MktDataRequestReject, "MktDataRequestReject", "Y"},
    {MT::MassQuote, "MassQuote", "i"},
    {MT::QuoteStatusRequest, "QuoteStatusRequest", "a"},
    {MT::SecurityDefinitionRequest, "SecurityDefinitionRequest", "c"},
    {MT::SecurityDefinition, "SecurityDefinition", "d"},
    {MT::SecurityStatusRequest, "SecurityStatusRequest", "e"},
    {MT::SecurityStatus, "SecurityStatus", "f"},
    {MT::TradingSessionStatusRequest, "TradingSessionStatusRequest", "g"},
    {MT::TradingSessionStatus, "TradingSessionStatus", "h"},
    {MT::BusinessMessageReject, "BusinessMessageReject", "j"},
    {MT::UserDefined, "UserDefined", "U"},
    {MT::ConnectionStatus, "ConnectionStatus", "US"},
    {MT::GroupOrder, "GroupOrder", "UGO"},
    {MT::GroupReport, "GroupReport", "UGR"},
    {MT::Subscription, "Subscription", "USUB"},
    {MT::CrossMessage, "CrossMessage", "UCSM"},
    {MT::OrderAdmin, "OrderAdmin", "UOAD"},
    // 50 GroupOrderEntry: no row, the slot keeps its default entry
    {MT::SwingTrade, "SwingTrade", "ST"},
    {MT::ClientNotice, "ClientNotice", "UCN"},
    {MT::SingleQuoteAck, "SingleQuoteAck", "USQA"},
    {MT::SingleQuoteCancel, "SingleQuoteCancel", "USQC"},
    {MT::BidRequest, "BidRequest", "k"},
    {MT::BidResponse, "BidResponse", "l"},
    {MT::ListStrikePrice, "ListStrikePrice", "m"},
    {MT::Portfolio, "Portfolio", "UPR"},
    {MT::TcRevision, "TcRevision", "UTR"},
    {MT::TradeReport, "TradeReport", "UATR"},
    {MT::ExchangeTradeReport, "ExchangeTradeReport", "UETR"},
    {MT::GroupEntry, "GroupEntry", "UGE"},
    {MT::OrderAllocEntry, "OrderAllocEntry", "UOAE"},
    {MT::OrderSessionEntry, "OrderSessionEntry", "UOSE"},
    {MT::AllocOrderEntry, "AllocOrderEntry", "UAOE"},
    {MT::AllocExecEntry, "AllocExecEntry", "UAEE"},
    {MT::AllocEntry, "AllocEntry", "UAE"},
    {MT::AllocFeeEntry, "AllocFeeEntry", "UAFE"},
    {MT::LogonTypeEntry, "LogonTypeEntry", "ULTE"},
    {MT::IOIQualEntry, "IOIQualEntry", "UIQE"},
    {MT::RoutingEntry, "RoutingEntry", "UIRE"},
    {MT::ReportBrokerEntry, "ReportBrokerEntry", "URBE"},
    {MT::SymbolEntry, "SymbolEntry", "USE"},
    {MT::TextEntry, "TextEntry", "UTE"},
    {MT::ClientNoticeChargeEntry, "ClientNoticeChargeEntry", "UCNCE"},
    {MT::ClientNoticeAmtEntry, "ClientNoticeAmtEntry", "UCNAE"},
    {MT::PortfBlockEntry, "PortfBlockEntry", "UPBE"},
    {MT::PortfOrderEntry, "PortfOrderEntry", "UPOE"},
    {MT::ListStatusEntry, "ListStatusEntry", "ULSE"},
    {MT::OrderListEntry, "OrderListEntry", "UOLE"},
    {MT::OrderListAllocEntry, "OrderListAllocEntry", "UOLAE"},
    {MT::OrderListSessionEntry, "OrderListSessionEntry", "UOLSE"},
    {MT::MassQuoteSet, "MassQuoteSet", "UMQS"},
    {MT::MassQuoteEntry, "MassQuoteEntry", "UMQE"},
    {MT::MassQuoteCancelEntry, "MassQuoteCancelEntry", "UMQCE"},
    {MT::QuoteRequestEntry, "QuoteRequestEntry", "UQRE"},
    {MT::MktDataEntry, "MktDataEntry", "UMDE"},
    {MT::CrossOrder, "CrossOrder", "s"},
    {MT::CrossOrderCancel, "CrossOrderCancel", "u"},
    {MT::CrossOrderModification, "CrossOrderModification", "t"},
    {MT::CrossOrderEntry, "CrossOrderEntry", "UCOE"},
    {MT::CrossOrderAllocEntry, "CrossOrderAllocEntry", "UCOAE"},
    {MT::CrossOrderSessionEntry, "CrossOrderSessionEntry", "UCOSE"},
    {MT::NestedPartyEntry, "NestedPartyEntry", "UNPE"},
    {MT::MultilegOrderEntry, "MultilegOrderEntry", "UMOE"},
    {MT::MultilegBlockEntry, "MultilegBlockEntry", "UMBE"},
    {MT::ParentLinkageEntry, "ParentLinkageEntry", "UPLE"},
    {MT::ErrorDetailsEntry, "ErrorDetailsEntry", "UEDE"},
    {MT::AllocationReport, "AllocationReport", "AS"},
    {MT::DerivativeSecurityListRequest, "DerivativeSecurityListRequest", "z"},
    {MT::DerivativeSecurityList, "DerivativeSecurityList", "AA"},
    {MT::UndSecEntry, "UndSecEntry", "UUSE"},
    {MT::SecEntry, "SecEntry", "UDSE"},
    {MT::OrderRecovery, "OrderRecovery", "UOR"},
    {MT::OrderRecoveryReject, "OrderRecoveryReject", "UORR"},
    {MT::SingleQuoteRequest, "SingleQuoteRequest", "USQR"},
    {MT::QVMktDataSnapshot, "QVMktDataSnapshot", "UW"},
    {MT::QVMktDataEntry, "QVMktDataEntry", "UWMDE"},
    {MT::MktDataTypeEntry, "MktDataTypeEntry", "UMDTE"},
    {MT::MktDataReqInstrEntry, "MktDataReqInstrEntry", "UMDRIE"},
    {MT::MktDataSnapshotEntry, "MktDataSnapshotEntry", "UMDSE"},
    {MT::TradeCaptureRpt, "TradeCaptureRpt", "AE"},
    {MT::TradeCaptureRptSideEntry, "TradeCaptureRptSideEntry", "UTCRSE"},
    {MT::PartySubIDEntry, "PartySubIDEntry", "UPSIDE"},
    {MT::PartiesEntry, "PartiesEntry", "UPE"},
    {MT::AmexNewCrossEntry, "AmexNewCrossEntry", "UAMXDCE"},
    {MT::AmexReplaceCrossEntry, "AmexReplaceCrossEntry", "UAMXGCE"},
    {MT::AmexCancelCrossEntry, "AmexCancelCrossEntry", "UAMXFCE"},
    {MT::AmexPartyIDEntry, "AmexPartyIDEntry", "UAMXPE"},
    {MT::AmexContraEntry, "AmexContraEntry", "UAMXCE"},
    {MT::AmexNewOrderRequest, "AmexNewOrderRequest", "UAMXD"},
    {MT::AmexReplaceRequest, "AmexReplaceRequest", "UAMXG"},
    {MT::AmexCancelRequest, "AmexCancelRequest", "UAMXF"},
    {MT::AmexExecReport, "AmexExecReport", "UAMX8"},
    {MT::ICETraderLogonRequest, "ICETraderLogonRequest", "UCG"},
    {MT::ICETraderLogonResponse, "ICETraderLogonResponse", "UCI"},
    {MT::ICETraderLogoutResponse, "ICETraderLogoutResponse", "UCJ"},
    {MT::LMEOrderSingle, "LMEOrderSingle", "ULMED"},
    {MT::LMEOrderReplaceReq, "LMEOrderReplaceReq", "ULMEG"},
    {MT::LMEOrderCancelReq, "LMEOrderCancelReq", "ULMEF"},
    {MT::LMEMultilegOrderEntry, "LMEMultilegOrderEntry", "ULMEL"},
    {MT::LMEExecutionReport, "LMEExecutionReport", "ULME8"},
    {MT::LMEMultilegResponse, "LMEMultilegResponse", "ULMEMR"},
    {MT::MultiLegOrder, "MultiLegOrder", "AB"},
    {MT::MultiLegOrderCancel, "MultiLegOrderCancel", "AC"},
    {MT::MultiLegOrderLegEntry, "MultiLegOrderLegEntry", "MLOLE"},
    {MT::InstrumentLeg, "InstrumentLeg", "IL"},
    {MT::QuoteStatusReqLegEntry, "QuoteStatusReqLegEntry", "QSRLE"},
    {MT::ISEMultiLegOrder, "ISEMultiLegOrder", "UISEAB"},
    {MT::IOITraderEntry, "IOITraderEntry", "UIOITE"},
    {MT::UserRequestMessage, "UserRequestMessage", "BE"},
    {MT::UserResponseMessage, "UserResponseMessage", "BF"},
    {MT::TradeCaptureReportReq, "TradeCaptureReportReq", "AD"},
    {MT::TradeCaptureReportReqAck, "TradeCaptureReportReqAck", "AQ"},
    {MT::OrderMassCancelReq, "OrderMassCancelReq", "q"},
    {MT::StrategyTriggerDetailsEntry, "StrategyTriggerDetailsEntry", "USTDE"},
    {MT::StdCrossOrder, "StdCrossOrder", "Us"},
    {MT::CrossOrderStdSideEntry, "CrossOrderStdSideEntry", "UCOSSDE"},
    {MT::CrossOrderStdAllocEntry, "CrossOrderStdAllocEntry", "UCOSAE"},
    {MT::CrossOrderStdSessionEntry, "CrossOrderStdSessionEntry", "UCOSSE"},
    {MT::LegAllocEntry, "LegAllocEntry", "ULAE"},
    {MT::LegEntry2, "LegEntry2", "ULE2"},
    {MT::TradeCaptureRptAck, "TradeCaptureRptAck", "AR"},
    {MT::ConfirmationRequest, "ConfirmationRequest", "BH"},
    {MT::ConfirmationAck, "ConfirmationAck", "AU"},
    {MT::Confirmation, "Confirmation", "AK"},
    {MT::ZVBOXFixPIPOrder, "ZVBOXFixPIPOrder", "UPI"},
    {MT::ZVBOXFixPIPOrderEntry, "ZVBOXFixPIPOrderEntry", "UPIE"},
    {MT::ISEMultiLegCancelRequest, "ISEMultiLegCancelRequest", "UISEF"},
    {MT::ISEMultiLegReplaceRequest, "ISEMultiLegReplaceRequest", "UISEAC"},
    {MT::TrdRegTimeStamps, "TrdRegTimeStamps", "TRTSE"},
    {MT::FXLnkEntry, "FXLnkEntry", "UFLE"},
    {MT::ContraBrokerEntry, "ContraBrokerEntry", "CBE"},
    {MT::StreamAssignmentRequest, "StreamAssignmentRequest", "CC"},
    {MT::StreamAssignmentReport, "StreamAssignmentReport", "CD"},
    {MT::StreamAssignmentReportACK, "StreamAssignmentReportACK", "CE"},
    {MT::ZVGeneric1, "ZVGeneric1", "UZVG1"},
    {MT::ZVGeneric2, "ZVGeneric2", "UZVG2"},
    {MT::ZVGeneric3, "ZVGeneric3", "UZVG3"},
    {MT::ZVGenericEntry1, "ZVGenericEntry1", "UZVGE1"},
    {MT::ZVGenericEntry2, "ZVGenericEntry2", "UZVGE2"},
    {MT::ZVGenericEntry3, "ZVGenericEntry3", "UZVGE3"},
    {MT::OrderMassCancelReport, "OrderMassCancelReport", "r"},
    {MT::CheckDetailsEntry, "CheckDetailsEntry", "UCDE"},
    {MT::TrdInstrmtLegEntry, "TrdInstrmtLegEntry", "TILE"},
    {MT::BulkQuoteMessage, "BulkQuoteMessage", "UB"},
    {MT::BulkQuoteAck, "BulkQuoteAck", "UJ"},
    {MT::QuoteEntryList, "QuoteEntryList", "UQE"},
    {MT::QuoteAckList, "QuoteAckList", "UQAE"},
    {MT::ZVGeneric4, "ZVGeneric4", "UZVG4"},
    {MT::ZVGeneric5, "ZVGeneric5", "UZVG5"},
    {MT::ZVGenericEntry4, "ZVGenericEntry4", "UZVGE4"},
    {MT::ZVGenericEntry5, "ZVGenericEntry5", "UZVGE5"},
    {MT::QVUserRequest, "QVUserRequest", "UR"},
    {MT::QuoteRequestReject, "QuoteRequestReject", "AG"},
    {MT::OrderMassStatusRequest, "OrderMassStatusRequest", "AF"},
    {MT::QuoteStatusReport, "QuoteStatusReport", "AI"},
    {MT::LadderEntry, "LadderEntry", "ULE"},
    {MT::LadderSideEntry, "LadderSideEntry", "ULS"},
    {MT::RungEntry, "RungEntry", "URE"},
    {MT::Ladder, "Ladder", "UL"},
    {MT::LadderState, "LadderState", "ULST"},
    {MT::LadderStateEntry, "LadderStateEntry", "ULSTE"},
    {MT::LadderStateSideEntry, "LadderStateSideEntry", "ULSTS"},
    {MT::RungStateEntry, "RungStateEntry", "URSTE"},
    {MT::LadderExecution, "LadderExecution", "ULEX"},
    {MT::LadderSessionOpen, "LadderSessionOpen", "ULSO"},
    {MT::LadderSessionOpenResponse, "LadderSessionOpenResponse", "ULSOR"},
    {MT::Figuration, "Figuration", "UF"},
    {MT::OrderMassActionRequest, "OrderMassActionRequest", "CA"},
    {MT::UserNotification, "UserNotification", "CB"},
    {MT::OrderMassActionReport, "OrderMassActionReport", "BZ"},
    {MT::QuoteResponse, "QuoteResponse", "AJ"},
    {MT::SecurityListRequest, "SecurityListRequest", "x"},
    {MT::SecurityList, "SecurityList", "y"},
    {MT::BIDSSponsoredFirmsEntry, "BIDSSponsoredFirmsEntry", "UBSFE"},
    {MT::BIDSClientConn, "BIDSClientConn", "U91"},
    {MT::BIDSConfirmChangeRequest, "BIDSConfirmChangeRequest", "U92"},
    {MT::BIDSRejectingChangeRequest, "BIDSRejectingChangeRequest", "U93"},
    {MT::QVUserRequestReject, "QVUserRequestReject", "URR"},
    {MT::StipulationsEntry, "StipulationsEntry", "USTE"},
    {MT::UnderlyingStipulationsEntry, "UnderlyingStipulationsEntry", "UUSTE"},
    {MT::SecurityAltIDEntry, "SecurityAltIDEntry", "USAIE"},
    {MT::UndSecAltIDEntry, "UndSecAltIDEntry", "UUSAIE"},
    {MT::UndInstrmtEntry, "UndInstrmtEntry", "UUIE"},
    {MT::PostTradeRequest, "PostTradeRequest", "UPRQ"},
    {MT::PostTradeResponse, "PostTradeResponse", "UPRP"},
    {MT::CpctyConfEntry, "CpctyConfEntry", "UCCE"},
    {MT::SettlPartiesEntry, "SettlPartiesEntry", "USPE"},
    {MT::DlvyInstEntry, "DlvyInstEntry", "UDIE"},
    {MT::TradewebQuoteAck, "TradewebQuoteAck", "UQ"},
    {MT::TradewebExecutionAck, "TradewebExecutionAck", "UX"},
    {MT::MultiLegSideEntry, "MultiLegSideEntry", "UMLSE"},
    {MT::AllocationReportAck, "AllocationReportAck", "AT"},
    {MT::AllocAckEntry, "AllocAckEntry", "UAAE"},
    {MT::UserDisconnected, "UserDisconnected", "UDC"},
    {MT::NestedParties3Entry, "NestedParties3Entry", "UNP3E"},
    {MT::B2CQuoteEntry, "B2CQuoteEntry", "UBCQE"},
    {MT::B2CQuoteIRSLegEntry, "B2CQuoteIRSLegEntry", "UBCQILE"},
    {MT::B2CSpreadSwitchQuoteEntry, "B2CSpreadSwitchQuoteEntry", "UBCSSQE"},
    {MT::TradeCaptureDateEntry, "TradeCaptureDateEntry", "UTCDE"},
    {MT::EventEntry, "EventEntry", "UEE"},
    {MT::UserDefinedEntry, "UserDefinedEntry", "UUDE"},
    {MT::LegSecAltIDEntry, "LegSecAltIDEntry", "ULSAIE"},
    {MT::RootPartiesEntry, "RootPartiesEntry", "URPE"},
    {MT::RootSubPartiesEntry, "RootSubPartiesEntry", "URSPE"},
};
// clang-format on

static_assert(sizeof(Rows) / sizeof(Rows[0]) == NumSlots - 1);

// Built once and never freed: the maps' keys view the entries' own texts.
std::vector<ZVFixMessageTypeEntry>* fixMessageTypeVector = nullptr;
EntryMap* nameToEntryIndexMap = nullptr;
EntryMap* fixValueToEntryIndexMap = nullptr;
std::atomic<bool> initialized{false};
RWMutexLock initLock;

void buildTable()
{
    RWMutexLock::LockGuard guard(initLock);
    if (initialized.load(std::memory_order_relaxed)) return;

    auto* entries = new std::vector<ZVFixMessageTypeEntry>(NumSlots);
    auto* byName = new EntryMap(NumSlots);
    auto* byFixValue = new EntryMap(NumSlots);
    for (const Row& r : Rows) {
        ZVFixMessageTypeEntry& e = (*entries)[static_cast<size_t>(r._enum)];
        e._enum = r._enum;
        e._name = r._name;
        e._fixValue = r._fixValue;
    }
    // The vector no longer changes, so views of its texts stay valid.
    for (const ZVFixMessageTypeEntry& e : *entries) {
        (*byName)[ZVFixBuffer(e._name.data(), e._name.size())] = &e;
        (*byFixValue)[ZVFixBuffer(e._fixValue.data(), e._fixValue.size())] = &e;
    }
    fixMessageTypeVector = entries;
    nameToEntryIndexMap = byName;
    fixValueToEntryIndexMap = byFixValue;
    initialized.store(true, std::memory_order_release);
}

inline void ensureTable()
{
    if (!initialized.load(std::memory_order_acquire)) buildTable();
}

inline const ZVFixMessageTypeEntry& slot(int value) { return (*fixMessageTypeVector)[static_cast<size_t>(value)]; }

}  // namespace

ZVFixMessageType::ZVFixMessageType(Enum e) : _enum(isValid(e) ? e : Invalid) {}

ZVFixMessageType::ZVFixMessageType(const std::string& fixValue) { setFixValue(fixValue); }

void ZVFixMessageType::setFixValue(const char* fixValue, size_t length)
{
    ensureTable();
    auto it = fixValueToEntryIndexMap->find(ZVFixBuffer(fixValue, length));
    if (it != fixValueToEntryIndexMap->end()) {
        _enum = it->second->_enum;
        if (_enum != UserDefined && isValid(_enum)) return;
    } else {
        _enum = Invalid;
    }
    if (length == 0) return;
    _userDefinedType.assign(fixValue, length);
    _enum = UserDefined;
}

void ZVFixMessageType::setFromFixMessage(const char* text, size_t length, char tagDelimiter, char pairDelimiter)
{
    ensureTable();
    ZVFixBuffer value;
    if (ZVFixTokenizer::getValue(tagDelimiter, pairDelimiter, text, length, "35", 2, value))
        setFixValue(value._data, value._curSize);
    else
        _enum = Invalid;
}

void ZVFixMessageType::setFromFixMessage(const char* text, size_t length)
{
    setFromFixMessage(text, length, ZVFixProtocol::tagDelimiter()[0], ZVFixProtocol::pairDelimiter()[0]);
}

void ZVFixMessageType::set(const std::string& name)
{
    ensureTable();
    auto it = nameToEntryIndexMap->find(ZVFixBuffer(name.data(), name.size()));
    _enum = it != nameToEntryIndexMap->end() ? it->second->_enum : Invalid;
}

const std::string& ZVFixMessageType::fixValue() const
{
    if (_enum == UserDefined && !_userDefinedType.empty()) return _userDefinedType;
    if (isValid(_enum)) return slot(_enum)._fixValue;
    return InvalidStr;
}

const std::string& ZVFixMessageType::asString() const
{
    if (isValid(_enum)) return slot(_enum)._name;
    return InvalidStr;
}

bool ZVFixMessageType::isAdminType() const noexcept
{
    switch (_enum) {
    case Heartbeat:
    case TestRequest:
    case ResendRequest:
    case Reject:
    case SequenceReset:
    case Logout:
    case Logon:
    case UserRequestMessage:
    case UserResponseMessage:
        return true;
    default:
        return false;
    }
}

bool ZVFixMessageType::operator==(const ZVFixMessageType& other) const noexcept
{
    if (_enum != other._enum) return false;
    return _enum != UserDefined || _userDefinedType == other._userDefinedType;
}

bool ZVFixMessageType::operator<(const ZVFixMessageType& other) const noexcept
{
    if (_enum != other._enum) return _enum < other._enum;
    return _enum == UserDefined && _userDefinedType < other._userDefinedType;
}

int ZVFixMessageType::cardinality()
{
    ensureTable();
    return static_cast<int>(fixMessageTypeVector->size());
}

bool ZVFixMessageType::isValid(int value) { return value >= 0 && value < cardinality(); }

std::string ZVFixMessageType::all(char separator)
{
    ensureTable();
    std::string out;
    for (const ZVFixMessageTypeEntry& e : *fixMessageTypeVector) {
        out += e._name;
        out += separator;
    }
    return out;
}
