#ifndef LBM_LBM_TEST_H
#define LBM_LBM_TEST_H
/*
 * Failure injection for tests of the bus's users, with every transport:
 * calls that fail on request, source events and received messages made up
 * by the test, the stability delay and the in-flight count set by hand, and
 * stores taken down and brought up again.
 *
 * The calls that deliver something to a callback (lbm_test_src_event,
 * lbm_test_rcv_msg, lbm_test_wildcard_rcv_msg, lbm_test_force_reclaim) queue
 * it on the object's context thread behind the work already queued, and
 * wait until the callback has returned; they are refused (LBM_EINVAL) on
 * that context's own thread.
 */
#include <lbm/lbm.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The next count calls of the named library function (for example
 * "lbm_src_send"; "*" for every function) fail: they return LBM_FAILURE, or
 * NULL, without doing anything, and record errnum and errmsg as the calling
 * thread's error, seen by lbm_errnum() and lbm_errmsg() on that thread only.
 * A later rule for the same name replaces the earlier one; count 0 removes
 * it. lbm_errnum, lbm_errmsg and the *_option_size calls never fail. */
int lbm_test_fail_next(const char* function, int count, int errnum, const char* errmsg);
/* Removes every rule of lbm_test_fail_next. */
void lbm_test_fail_clear(void);

/* Calls the source's event callback with event and ed, as the bus would.
 * ed must point to the data the event code takes in lbm.h (a text for 1, 2,
 * 5 and 9, which may be NULL; the record of the event otherwise; anything
 * for other codes); it needs to live only for this call. Nothing else of the
 * source changes. */
int lbm_test_src_event(lbm_src_t* src, int event, const void* ed);

/* A message made up by a test. type, flags, sequence_number, data and len
 * become the message's fields (data is copied; for
 * LBM_MSG_UME_REGISTRATION_SUCCESS_EX and _COMPLETE_EX it points to the
 * record, copied with its store text). source NULL gives "injected";
 * topic_name NULL gives the receiver's topic (required for a wildcard
 * receiver). source_clientd is the receiver's value for a source of that
 * name it knows, else NULL. properties, when given, are copied. */
typedef struct lbm_test_msg_stct {
    int type;
    int flags;
    lbm_uint_t sequence_number;
    const char* source;
    const char* topic_name;
    const void* data;
    size_t len;
    lbm_msg_properties_t* properties;
} lbm_test_msg_t;
/* Calls the receiver's callback with a counted message built from msg, as
 * the bus would; it may be retained like any other. No source state of the
 * receiver changes (an injected BOS runs no notification function). */
int lbm_test_rcv_msg(lbm_rcv_t* rcv, const lbm_test_msg_t* msg);
int lbm_test_wildcard_rcv_msg(lbm_wildcard_rcv_t* wrcv, const lbm_test_msg_t* msg);

/* The stability delay of a persistent source (src NULL: of every source
 * that has no delay of its own), in microseconds from the moment a store
 * majority holds the message; LBM_TEST_STABILITY_HOLD keeps every message
 * in flight until the delay is set again. Messages already held get the new
 * delay counted from now. */
#define LBM_TEST_STABILITY_HOLD ((lbm_ulong_t)-1)
int lbm_test_set_stability_delay(lbm_src_t* src, lbm_ulong_t usec);

/* Sets a persistent source's in-flight count, as lbm_src_get_inflight would
 * report it; the flight-size notice follows when the count crosses
 * ume_flight_size. Stability of a held message lowers it again, never below 0. */
int lbm_test_set_inflight(lbm_src_t* src, int inflight);

/* Takes down, or brings back up, every store of that name (the name part of
 * ume_store_name) in the process. Down: every source with such a store gets
 * LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE "store N unresponsive" (with
 * " (quorum lost)" when it no longer has a majority of its stores up), then
 * LBM_SRC_EVENT_UME_REGISTRATION_ERROR "store N registration failed: store
 * down"; a source created while the store is down gets the latter; messages
 * sent without a majority of stores up stay in flight. Up: every such source
 * gets LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX for the store, then
 * LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX when that gives it back its
 * majority, and the messages it held become stable. */
int lbm_test_store_down(const char* store);
int lbm_test_store_up(const char* store);

/* Calls the source's ume_force_reclaim_function for sequence number seq. */
int lbm_test_force_reclaim(lbm_src_t* src, lbm_uint_t seq);

/* The call log of the sends. While it is on, every call of lbm_src_send,
 * lbm_src_send_ex and lbm_send_request in the process is recorded, in call
 * order, refused calls included: the function's name, the source, the
 * length, the flags and, for lbm_src_send_ex with info, the info's flags and
 * ume_msg_clientd (0 and NULL otherwise). lbm_test_call_log(1) clears the
 * log and starts it, lbm_test_call_log(0) stops it; lbm_test_calls copies up
 * to max records into calls and returns how many there are. */
typedef struct lbm_test_call_stct {
    const char* function; /* a static text */
    lbm_src_t* src;
    size_t len;
    int flags;
    int info_flags;
    void* ume_msg_clientd;
} lbm_test_call_t;
void lbm_test_call_log(int on);
size_t lbm_test_calls(lbm_test_call_t* calls, size_t max);

/* The received messages (lbm_msg_t) alive in the process: being delivered,
 * or retained and not yet deleted. */
size_t lbm_test_live_msgs(void);

#ifdef __cplusplus
}
#endif

#endif
