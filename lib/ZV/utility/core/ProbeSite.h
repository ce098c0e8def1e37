#pragma once
// Static probe sites for an outside profiling tool: a five-byte no-operation
// at the site, listed in the section .vexo_probes as two 32-bit words, the
// site's address and its probe number. The program is position-independent,
// so the address word holds the site's offset from the word itself. A
// site's entry joins its function's section group, so that an inline copy
// the linker discards takes its entry along.
// Nothing in the system acts on a site.

#define ZV_PROBE_SITE_STR2(x) #x
#define ZV_PROBE_SITE_STR(x) ZV_PROBE_SITE_STR2(x)

#define ZV_PROBE_SITE(number)                                   \
    __asm__ __volatile__("1: .byte 0x0f, 0x1f, 0x44, 0x00, 0x00\n\t" \
                         ".pushsection .vexo_probes, \"a?\"\n\t" \
                         ".long 1b - .\n\t"                      \
                         ".long " ZV_PROBE_SITE_STR(number) "\n\t" \
                         ".popsection" ::: "memory")

// Probe numbers: the macro form is what ZV_PROBE_SITE takes.
// The operator's marks of a test's start and stop ("toggle_vexo", "trigger_cross").
#define ZV_PROBE_TestStart_Begin 2
#define ZV_PROBE_TestStart_End 3
#define ZV_PROBE_TestStop_Begin 4
#define ZV_PROBE_TestStop_End 5
#define ZV_PROBE_EventDispatcherCommon_enqueue_Before 10
#define ZV_PROBE_EventDispatcherCommon_enqueue_After 11
#define ZV_PROBE_EventDispatcherCommon_dequeueCallback 12
#define ZV_PROBE_EventDispatcherCommon_dequeueCallback_Done 13
#define ZV_PROBE_PoolHandler_FixMsgEvent 20
#define ZV_PROBE_PoolHandler_FixMsgEvent_TransactionStarted 21
#define ZV_PROBE_PoolHandler_FixMsgEvent_AppRcvdTime 22
#define ZV_PROBE_PoolHandler_FixMsgEvent_MsgType 23
// The engine handler's other events, one site each.
#define ZV_PROBE_PoolHandler_ProductChangeEvent 24
#define ZV_PROBE_PoolHandler_FilterDataEvent 25
#define ZV_PROBE_PoolHandler_MDEvent 26
#define ZV_PROBE_PoolHandler_MDErrorEvent 27
#define ZV_PROBE_PoolHandler_TimerEvent 28
#define ZV_PROBE_PoolHandler_InternalEvent 29
#define ZV_PROBE_PoolHandler_FilterConnStatusEvent 30
// The engine program's network wrappers.
#define ZV_PROBE_sendmsg_Enter 45
#define ZV_PROBE_sendmsg_Exit 46
#define ZV_PROBE_epoll_wait_Enter 47
#define ZV_PROBE_epoll_wait_Exit 48
#define ZV_PROBE_select_Enter 49
#define ZV_PROBE_select_Exit 50

namespace kre::utility::probe {

enum SiteNumber : unsigned {
    TestStart_Begin = ZV_PROBE_TestStart_Begin,
    TestStart_End = ZV_PROBE_TestStart_End,
    TestStop_Begin = ZV_PROBE_TestStop_Begin,
    TestStop_End = ZV_PROBE_TestStop_End,
    EventDispatcherCommon_enqueue_Before = ZV_PROBE_EventDispatcherCommon_enqueue_Before,
    EventDispatcherCommon_enqueue_After = ZV_PROBE_EventDispatcherCommon_enqueue_After,
    EventDispatcherCommon_dequeueCallback = ZV_PROBE_EventDispatcherCommon_dequeueCallback,
    EventDispatcherCommon_dequeueCallback_Done = ZV_PROBE_EventDispatcherCommon_dequeueCallback_Done,
    PoolHandler_FixMsgEvent = ZV_PROBE_PoolHandler_FixMsgEvent,
    PoolHandler_FixMsgEvent_TransactionStarted = ZV_PROBE_PoolHandler_FixMsgEvent_TransactionStarted,
    PoolHandler_FixMsgEvent_AppRcvdTime = ZV_PROBE_PoolHandler_FixMsgEvent_AppRcvdTime,
    PoolHandler_FixMsgEvent_MsgType = ZV_PROBE_PoolHandler_FixMsgEvent_MsgType,
    PoolHandler_ProductChangeEvent = ZV_PROBE_PoolHandler_ProductChangeEvent,
    PoolHandler_FilterDataEvent = ZV_PROBE_PoolHandler_FilterDataEvent,
    PoolHandler_MDEvent = ZV_PROBE_PoolHandler_MDEvent,
    PoolHandler_MDErrorEvent = ZV_PROBE_PoolHandler_MDErrorEvent,
    PoolHandler_TimerEvent = ZV_PROBE_PoolHandler_TimerEvent,
    PoolHandler_InternalEvent = ZV_PROBE_PoolHandler_InternalEvent,
    PoolHandler_FilterConnStatusEvent = ZV_PROBE_PoolHandler_FilterConnStatusEvent,
    sendmsg_Enter = ZV_PROBE_sendmsg_Enter,
    sendmsg_Exit = ZV_PROBE_sendmsg_Exit,
    epoll_wait_Enter = ZV_PROBE_epoll_wait_Enter,
    epoll_wait_Exit = ZV_PROBE_epoll_wait_Exit,
    select_Enter = ZV_PROBE_select_Enter,
    select_Exit = ZV_PROBE_select_Exit,
};

inline const char* siteName(unsigned number) noexcept
{
    switch (number) {
    case TestStart_Begin: return "TestStart_Begin";
    case TestStart_End: return "TestStart_End";
    case TestStop_Begin: return "TestStop_Begin";
    case TestStop_End: return "TestStop_End";
    case EventDispatcherCommon_enqueue_Before: return "EventDispatcherCommon_enqueue_Before";
    case EventDispatcherCommon_enqueue_After: return "EventDispatcherCommon_enqueue_After";
    case EventDispatcherCommon_dequeueCallback: return "EventDispatcherCommon_dequeueCallback";
    case EventDispatcherCommon_dequeueCallback_Done: return "EventDispatcherCommon_dequeueCallback_Done";
    case PoolHandler_FixMsgEvent: return "PoolHandler_FixMsgEvent";
    case PoolHandler_FixMsgEvent_TransactionStarted: return "PoolHandler_FixMsgEvent_TransactionStarted";
    case PoolHandler_FixMsgEvent_AppRcvdTime: return "PoolHandler_FixMsgEvent_AppRcvdTime";
    case PoolHandler_FixMsgEvent_MsgType: return "PoolHandler_FixMsgEvent_MsgType";
    case PoolHandler_ProductChangeEvent: return "PoolHandler_ProductChangeEvent";
    case PoolHandler_FilterDataEvent: return "PoolHandler_FilterDataEvent";
    case PoolHandler_MDEvent: return "PoolHandler_MDEvent";
    case PoolHandler_MDErrorEvent: return "PoolHandler_MDErrorEvent";
    case PoolHandler_TimerEvent: return "PoolHandler_TimerEvent";
    case PoolHandler_InternalEvent: return "PoolHandler_InternalEvent";
    case PoolHandler_FilterConnStatusEvent: return "PoolHandler_FilterConnStatusEvent";
    case sendmsg_Enter: return "sendmsg_Enter";
    case sendmsg_Exit: return "sendmsg_Exit";
    case epoll_wait_Enter: return "epoll_wait_Enter";
    case epoll_wait_Exit: return "epoll_wait_Exit";
    case select_Enter: return "select_Enter";
    case select_Exit: return "select_Exit";
    default: return "";
    }
}

} // namespace kre::utility::probe
