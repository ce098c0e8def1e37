#ifndef LBM_LBM_H
#define LBM_LBM_H
/*
 * The messaging bus: topic sources and receivers in messaging contexts,
 * wildcard receivers on topic patterns, requests and responses, message
 * properties, persistent stores with stability notices and in-flight counts,
 * option dumps and transport statistics. A C interface; every call may be
 * made from C or C++.
 *
 * Contexts and threads. Every context (lbm_context_create) has one thread
 * and one queue of its own. Every callback of the sources, receivers,
 * wildcard receivers, requests and timers created in a context runs on that
 * thread, one at a time, in the order the events arose. No event queues are
 * supported: every lbm_event_queue_t argument must be NULL.
 *
 * Transports. A context moves its bytes through one transport, chosen by
 * the context option "bus_transport": "inproc" (the default) connects every
 * context of the process that uses it; "nats" connects contexts of any
 * process through a NATS server, with JetStream streams as the stores.
 *
 * Sends never block: lbm_src_send and its kin hand the message to every
 * receiver that hears the topic and return; they are never held back by a
 * slow receiver, a store or the in-flight count. Each receiver gets a
 * counted copy of the message (lbm_msg_t): valid during its callback, and
 * after it only while the receiver holds a retention (lbm_msg_retain, undone
 * by lbm_msg_delete).
 *
 * Sequence numbers are kept per source, from 0, one per message or request
 * sent; every receiver sees a source's messages in sequence order.
 *
 * Sources as receivers see them. Before the first message of a source
 * reaches a receiver, the receiver's source-notification create function
 * runs (option "source_notification_function"; its answer becomes the
 * message field source_clientd of everything from that source), then, for a
 * source with stores, one LBM_MSG_UME_REGISTRATION_SUCCESS_EX per store and
 * one LBM_MSG_UME_REGISTRATION_COMPLETE_EX, then LBM_MSG_BOS. When the source
 * is deleted the receiver gets LBM_MSG_EOS, then the notification delete
 * function runs. A receiver created after a source hears the same sequence
 * before the source's next message.
 *
 * Wildcard receivers take a Perl-compatible regular expression: a topic
 * belongs to the pattern when the expression matches somewhere in the topic
 * name (anchor it with ^ and $ to match whole names). The option
 * "receiver_create_callback" runs before the first source of a topic is
 * announced to the wildcard receiver, "receiver_delete_callback" after the
 * last source of that topic has gone.
 *
 * Stores. A source with one or more "ume_store_name" options is persistent:
 * after lbm_src_create it gets LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX for
 * each store, in option order, then LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX.
 * Every message it sends is in flight until it is stable; it becomes stable
 * once a majority of its stores holds it and the stability delay (0 unless a
 * test sets one, lbm_test.h) has passed, in sequence order; the source then
 * gets LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX (flag
 * LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX_FLAG_STABLE, with the message's
 * ume_msg_clientd) and LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX. When the
 * in-flight count goes above the option "ume_flight_size" the source gets
 * LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION with state OVER; when it comes back
 * to the flight size or below, state UNDER. Requests are never stored.
 *
 * Errors. Every call that can fail returns a negative value (LBM_FAILURE)
 * or NULL and records an error number and text for the calling thread only:
 * lbm_errnum() and lbm_errmsg() give the last failure of the thread calling
 * them; a successful call leaves them as they were.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types and results ------------------------------------------ */

typedef uint32_t lbm_uint_t;   /* sequence numbers, registration ids */
typedef uint16_t lbm_ushort_t; /* store indexes */
typedef uint64_t lbm_ulong_t;  /* statistics counters, delays */

#define LBM_OK 0
#define LBM_FAILURE (-1)

/* Error numbers of lbm_errnum(). Tests may inject any other number. */
#define LBM_EINVAL 1 /* an argument is invalid (null handle, unknown value, no room) */
#define LBM_EOP 2    /* the operation cannot be done in the object's state */
#define LBM_ENOMEM 3 /* out of memory */

/* The last error of the calling thread: its number (0 when none yet) and
 * its text ("" when none yet). The text stays valid on that thread until
 * its next failing call. */
int lbm_errnum(void);
const char* lbm_errmsg(void);

/* ---- Handles ----------------------------------------------------------- */

typedef struct lbm_context_stct lbm_context_t;
typedef struct lbm_context_attr_stct lbm_context_attr_t;
typedef struct lbm_topic_stct lbm_topic_t;
typedef struct lbm_src_stct lbm_src_t;
typedef struct lbm_src_topic_attr_stct lbm_src_topic_attr_t;
typedef struct lbm_rcv_stct lbm_rcv_t;
typedef struct lbm_rcv_topic_attr_stct lbm_rcv_topic_attr_t;
typedef struct lbm_wildcard_rcv_stct lbm_wildcard_rcv_t;
typedef struct lbm_wildcard_rcv_attr_stct lbm_wildcard_rcv_attr_t;
typedef struct lbm_request_stct lbm_request_t;
typedef struct lbm_response_stct lbm_response_t;
typedef struct lbm_msg_properties_stct lbm_msg_properties_t;
typedef struct lbm_event_queue_stct lbm_event_queue_t; /* never created: pass NULL */
typedef struct lbm_msg_stct lbm_msg_t;                 /* defined under Messages */

/* ---- Options ----------------------------------------------------------- */

/*
 * Attribute sets hold options by name. lbm_*_attr_str_setopt sets one from
 * its text; lbm_*_attr_setopt sets a binary one (a callback record) from
 * its bytes, whose size must be that of the record, or a numeric one from an
 * unsigned int. A name that is not listed below is kept as text and shown
 * in dumps; an empty name, or a value a listed option cannot take, is
 * refused (LBM_EINVAL). Options marked "repeatable" keep every value set, in
 * order; the others keep the last.
 *
 * Context options ("context"):
 *   bus_transport                   "inproc" (default) or "nats"
 *   context_name                    text shown in this context's source names; default "";
 *                                   over NATS also what keeps a receiver's store
 *                                   registrations across restarts
 *   context_spin_before_sleep_usec  how long the context thread polls its queue before
 *                                   it sleeps; default 0 (sleep at once)
 * Context options of the NATS transport (unlisted, so kept as text):
 *   nats_url                        default "nats://127.0.0.1:4222"
 *   nats_subject_prefix             the domain's subject prefix; default "lbm"
 *   nats_presence_timeout_msec      a receiver ends the sources of a process unheard
 *                                   for this long (at the latest); default 2000
 *   nats_send_asap                  "1" (default): each send written at once, on an
 *                                   idle connection by the sending thread, else by the
 *                                   connection's socket thread together with those
 *                                   gathered meanwhile; "0": sends batched by the client
 *                                   library, each held about a millisecond
 * Source options ("source"):
 *   transport                       "tcp" (default), "lbtru", "lbtrm", "lbtrdma" or "lbtipc":
 *                                   the kind of the source's statistics record and source name
 *   transport_lbtrm_multicast_address  default "0.0.0.0" (shown in lbtrm source names)
 *   transport_lbtrm_destination_port   default "14400" (shown in lbtrm source names)
 *   ume_store_name                  repeatable: "name[:registration id[:group index]]",
 *                                   one store of the source
 *   ume_store_group                 repeatable: "group index:number of stores"
 *   ume_flight_size                 unsigned number of messages; default "1000"
 *   ume_force_reclaim_function      binary: lbm_ume_src_force_reclaim_func_t
 * Receiver options ("receiver"):
 *   source_notification_function    binary: lbm_rcv_src_notification_func_t
 *   ume_recovery_sequence_number_info_function  binary: lbm_ume_rcv_recovery_info_ex_func_t
 * Wildcard receiver options ("wildcard_receiver"):
 *   receiver_create_callback        binary: lbm_wildcard_rcv_create_func_t
 *   receiver_delete_callback        binary: lbm_wildcard_rcv_delete_func_t
 */

/* One option of a dump: its scope ("source", "receiver", "wildcard_receiver"),
 * its name and its value as text, each NUL-terminated (longer texts are cut).
 * Binary options show their function's address in hexadecimal, "0x0" unset. */
#define LBM_CONFIG_OPTION_LEN 128
typedef struct lbm_config_option_stct {
    char type[LBM_CONFIG_OPTION_LEN];
    char oname[LBM_CONFIG_OPTION_LEN];
    char val[LBM_CONFIG_OPTION_LEN];
} lbm_config_option_t;

int lbm_context_attr_create(lbm_context_attr_t** attrp);
int lbm_context_attr_delete(lbm_context_attr_t* attr);
int lbm_context_attr_str_setopt(lbm_context_attr_t* attr, const char* name, const char* value);

int lbm_src_topic_attr_create(lbm_src_topic_attr_t** attrp);
int lbm_src_topic_attr_delete(lbm_src_topic_attr_t* attr);
int lbm_src_topic_attr_str_setopt(lbm_src_topic_attr_t* attr, const char* name, const char* value);
int lbm_src_topic_attr_setopt(lbm_src_topic_attr_t* attr, const char* name, void* value, size_t len);

int lbm_rcv_topic_attr_create(lbm_rcv_topic_attr_t** attrp);
int lbm_rcv_topic_attr_delete(lbm_rcv_topic_attr_t* attr);
int lbm_rcv_topic_attr_str_setopt(lbm_rcv_topic_attr_t* attr, const char* name, const char* value);
int lbm_rcv_topic_attr_setopt(lbm_rcv_topic_attr_t* attr, const char* name, void* value, size_t len);

int lbm_wildcard_rcv_attr_create(lbm_wildcard_rcv_attr_t** attrp);
int lbm_wildcard_rcv_attr_delete(lbm_wildcard_rcv_attr_t* attr);
int lbm_wildcard_rcv_attr_str_setopt(lbm_wildcard_rcv_attr_t* attr, const char* name, const char* value);
int lbm_wildcard_rcv_attr_setopt(lbm_wildcard_rcv_attr_t* attr, const char* name, void* value, size_t len);

/* How many records a dump of a live source, receiver or wildcard receiver
 * may fill: room for every listed option and for LBM_CONFIG_EXTRA_OPTIONS
 * more (values of repeatable options, unlisted names). */
#define LBM_CONFIG_EXTRA_OPTIONS 64
int lbm_src_topic_attr_option_size(void);
int lbm_rcv_topic_attr_option_size(void);
int lbm_wildcard_rcv_attr_option_size(void);

/* Option dumps of a live object: *size in is the room of opts, out the
 * number of records filled, in option order (listed options first, each
 * value of a repeatable one as its own record, then unlisted names in the
 * order set). Too little room: LBM_EINVAL with *size set to the room needed. */
int lbm_src_topic_dump(lbm_src_t* src, int* size, lbm_config_option_t* opts);
int lbm_rcv_topic_dump(lbm_rcv_t* rcv, int* size, lbm_config_option_t* opts);
int lbm_wildcard_rcv_dump(lbm_wildcard_rcv_t* wrcv, int* size, lbm_config_option_t* opts);

/* ---- Contexts and timers ------------------------------------------------ */

/* Creates a context and starts its thread; attr may be NULL (defaults). */
int lbm_context_create(lbm_context_t** ctxp, const lbm_context_attr_t* attr);
/* Deletes the sources, receivers and wildcard receivers still in the
 * context (their handles become invalid), stops its thread and frees it.
 * Refused on the context's own thread. */
int lbm_context_delete(lbm_context_t* ctx);

/* A timer callback, on the context thread; clientd as scheduled. */
typedef int (*lbm_timer_cb_proc)(lbm_context_t* ctx, const void* clientd);
/* Runs proc once on the context thread after delay_msec milliseconds (0: as
 * soon as the thread gets to it, after the work already queued). Returns a
 * timer id (0 or more) or LBM_FAILURE. */
int lbm_schedule_timer(lbm_context_t* ctx, lbm_timer_cb_proc proc, void* clientd, lbm_event_queue_t* evq,
                       lbm_ulong_t delay_msec);
/* Cancels a timer that has not run yet; *clientdp (when clientdp is not NULL)
 * receives its clientd. LBM_EINVAL when it ran or is unknown. */
int lbm_cancel_timer(lbm_context_t* ctx, int id, void** clientdp);

/* ---- Topics ------------------------------------------------------------- */

/* A topic object for a source (alloc) or a receiver (lookup), holding a copy
 * of the attribute set (NULL: defaults). Topic objects belong to their
 * context and are freed with it. */
int lbm_src_topic_alloc(lbm_topic_t** topicp, lbm_context_t* ctx, const char* topic,
                        const lbm_src_topic_attr_t* attr);
int lbm_rcv_topic_lookup(lbm_topic_t** topicp, lbm_context_t* ctx, const char* topic,
                         const lbm_rcv_topic_attr_t* attr);

/* ---- Message properties ------------------------------------------------- */

/* A property set: values by name, each with a type code and its bytes. */
#define LBM_MSG_PROPERTY_INT 4 /* a 4-byte signed integer */
int lbm_msg_properties_create(lbm_msg_properties_t** propsp);
int lbm_msg_properties_delete(lbm_msg_properties_t* props);
/* Sets (or replaces) a property; size must be 4 for LBM_MSG_PROPERTY_INT. */
int lbm_msg_properties_set(lbm_msg_properties_t* props, const char* name, const void* value, int type,
                           size_t size);
/* Copies a property into value (room *size bytes); *type and *size receive
 * its type and size. Absent name or too little room: LBM_FAILURE. */
int lbm_msg_properties_get(lbm_msg_properties_t* props, const char* name, void* value, int* type, size_t* size);

/* ---- Sources ------------------------------------------------------------ */

/* Source events (lbm_src_cb_proc event codes) and their data (ed). The
 * in-process transport raises 5, 9, 11, 12, 13, 14 and 29 (see Stores at the
 * top); 1, 2 and 15 only come from injection (lbm_test.h). */
#define LBM_SRC_EVENT_CONNECT 1                       /* ed: receiver name text or NULL */
#define LBM_SRC_EVENT_DISCONNECT 2                    /* ed: receiver name text or NULL */
#define LBM_SRC_EVENT_UME_REGISTRATION_ERROR 5        /* ed: text "store N ..." */
#define LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE 9        /* ed: text "store N ..." */
#define LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX 11  /* ed: lbm_src_event_ume_registration_ex_t */
#define LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX 12 /* ed: lbm_src_event_ume_registration_complete_ex_t */
#define LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX 13        /* ed: lbm_src_event_ume_ack_ex_info_t */
#define LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX 14 /* ed: lbm_src_event_ume_ack_ex_info_t */
#define LBM_SRC_EVENT_SEQUENCE_NUMBER_INFO 15         /* ed: lbm_src_event_sequence_number_info_t */
#define LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION 29     /* ed: lbm_src_event_flight_size_notification_t */

/* Store error texts: "store N unresponsive" (with " (quorum lost)" when the
 * source has no longer a majority of its stores) and "store N registration
 * failed: store down", N the store's index among the source's stores. */

typedef struct lbm_src_event_ume_registration_ex_stct {
    int flags;
    lbm_uint_t registration_id;
    lbm_uint_t sequence_number; /* the last sequence number the store holds */
    lbm_ushort_t store_index;   /* index among the source's ume_store_name options */
    const char* store;          /* the store's name */
} lbm_src_event_ume_registration_ex_t;

typedef struct lbm_src_event_ume_registration_complete_ex_stct {
    int flags;
    lbm_uint_t sequence_number; /* the highest stable sequence number */
} lbm_src_event_ume_registration_complete_ex_t;

#define LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX_FLAG_STABLE 0x4 /* the message counts as stable */
typedef struct lbm_src_event_ume_ack_ex_info_stct {
    int flags;
    lbm_uint_t sequence_number;
    lbm_uint_t rcv_registration_id;
    const char* store;
    void* msg_clientd; /* the ume_msg_clientd the message was sent with, else NULL */
    lbm_ushort_t store_index;
} lbm_src_event_ume_ack_ex_info_t;

typedef struct lbm_src_event_sequence_number_info_stct {
    int flags;
    lbm_uint_t first_sequence_number;
    lbm_uint_t last_sequence_number;
} lbm_src_event_sequence_number_info_t;

#define LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME 1
#define LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_OVER 1
#define LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_UNDER 2
typedef struct lbm_src_event_flight_size_notification_stct {
    int type;  /* LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME */
    int state; /* OVER or UNDER */
} lbm_src_event_flight_size_notification_t;

/* A source's event callback, on its context thread; the return value is
 * ignored. ed is valid only during the call. */
typedef int (*lbm_src_cb_proc)(lbm_src_t* src, int event, void* ed, void* clientd);

/* "ume_force_reclaim_function": called on the source's context thread when
 * a message not yet stable is given up (lbm_test_force_reclaim). */
typedef int (*lbm_ume_src_force_reclaim_cb_proc)(const char* topic, lbm_uint_t seqnum, void* clientd);
typedef struct lbm_ume_src_force_reclaim_func_stct {
    lbm_ume_src_force_reclaim_cb_proc func;
    void* clientd;
} lbm_ume_src_force_reclaim_func_t;

/* Creates a source on a topic object of the same context (from
 * lbm_src_topic_alloc) and announces it to every receiver of the topic. */
int lbm_src_create(lbm_src_t** srcp, lbm_context_t* ctx, lbm_topic_t* topic, lbm_src_cb_proc proc, void* clientd,
                   lbm_event_queue_t* evq);
/* Deletes a source: its receivers get EOS; no callback of the source runs
 * once this returns (on another thread it waits for a callback running). */
int lbm_src_delete(lbm_src_t* src);

/* Send flags. Every send is immediate and never blocks; the flags are kept
 * for the callers' sake and change nothing. */
#define LBM_MSG_FLUSH 4    /* not part of any batch */
#define LBM_SRC_NONBLOCK 8 /* refuse rather than wait (sends never wait) */

/* Sends data (len bytes, copied) to every receiver of the topic. */
int lbm_src_send(lbm_src_t* src, const char* data, size_t len, int flags);

#define LBM_SRC_SEND_EX_FLAG_UME_CLIENTD 0x1   /* ume_msg_clientd is set */
#define LBM_SRC_SEND_EX_FLAG_PROPERTIES 0x200  /* properties is set */
typedef struct lbm_src_send_ex_info_stct {
    int flags;
    lbm_msg_properties_t* properties; /* copied into the message; the caller keeps the set */
    void* ume_msg_clientd;            /* handed back in the message's stability events */
} lbm_src_send_ex_info_t;
/* lbm_src_send with extra information (info may be NULL). */
int lbm_src_send_ex(lbm_src_t* src, const char* data, size_t len, int flags, lbm_src_send_ex_info_t* info);

/* In-flight count of a persistent source (0 for a source without stores).
 * With func, func(count, clientd) runs on the calling thread and its answer
 * becomes the source's count. type must be LBM_FLIGHT_SIZE_TYPE_UME. */
#define LBM_FLIGHT_SIZE_TYPE_UME 1
typedef int (*lbm_flight_size_set_inflight_cb_proc)(int inflight, void* clientd);
int lbm_src_get_inflight(lbm_src_t* src, int type, int* inflight, lbm_flight_size_set_inflight_cb_proc func,
                         void* clientd);

/* ---- Requests and responses --------------------------------------------- */

/* Responses arrive as messages of type LBM_MSG_RESPONSE to the request's
 * callback, on the source's context thread; the return value is ignored. */
typedef int (*lbm_request_cb_proc)(lbm_request_t* req, lbm_msg_t* msg, void* clientd);
/* Sends data as a request on the source's topic (a message of type
 * LBM_MSG_REQUEST with a response handle); *reqp receives the request,
 * which lives until lbm_request_delete. */
int lbm_send_request(lbm_request_t** reqp, lbm_src_t* src, const char* data, size_t len, lbm_request_cb_proc proc,
                     void* clientd, lbm_event_queue_t* evq, int flags);
/* Ends a request: no response callback runs once this returns. */
int lbm_request_delete(lbm_request_t* req);
/* Answers a request message (its field response); any number of times while
 * the message is valid. LBM_EOP once the request was deleted. */
int lbm_send_response(lbm_response_t* resp, const char* data, size_t len, int flags);

/* ---- Messages ----------------------------------------------------------- */

/* Message types (lbm_msg_t.type). */
#define LBM_MSG_DATA 0
#define LBM_MSG_EOS 1                           /* the source has gone */
#define LBM_MSG_REQUEST 2                       /* data with a response handle */
#define LBM_MSG_RESPONSE 3                      /* only to request callbacks; source is "" */
#define LBM_MSG_UNRECOVERABLE_LOSS 4
#define LBM_MSG_UNRECOVERABLE_LOSS_BURST 5
#define LBM_MSG_NO_SOURCE_NOTIFICATION 6
#define LBM_MSG_UME_REGISTRATION_ERROR 7        /* data: text */
#define LBM_MSG_UME_REGISTRATION_CHANGE 9       /* data: text */
#define LBM_MSG_UME_REGISTRATION_SUCCESS_EX 10  /* data: lbm_msg_ume_registration_ex_t */
#define LBM_MSG_UME_REGISTRATION_COMPLETE_EX 11 /* data: lbm_msg_ume_registration_complete_ex_t */
#define LBM_MSG_BOS 20                          /* the source begins */

/* Message flags (lbm_msg_t.flags). */
#define LBM_MSG_FLAG_RETRANSMIT 0x8    /* delivered again by recovery */
#define LBM_MSG_FLAG_LIVE_JOIN 0x2000  /* a recovered message at which the live stream may be joined */

#define LBM_MSG_UME_REGISTRATION_SUCCESS_EX_FLAG_OLD 0x1 /* the store knew this receiver already */
typedef struct lbm_msg_ume_registration_ex_stct {
    int flags;
    lbm_uint_t src_registration_id;
    lbm_uint_t rcv_registration_id;
    lbm_uint_t sequence_number;
    lbm_ushort_t store_index;
    const char* store; /* the store's name */
} lbm_msg_ume_registration_ex_t;

typedef struct lbm_msg_ume_registration_complete_ex_stct {
    int flags;
    lbm_uint_t sequence_number;
} lbm_msg_ume_registration_complete_ex_t;

/* A received message. Every field is valid during the callback and, after
 * it, while the message is retained; texts are NUL-terminated. */
struct lbm_msg_stct {
    int type;                         /* LBM_MSG_... */
    int flags;                        /* LBM_MSG_FLAG_... */
    const char* data;                 /* payload, or the record of the type */
    size_t len;
    lbm_uint_t sequence_number;       /* per source */
    const char* source;               /* the source's name, unique in the bus */
    const char* topic_name;           /* the topic (for a wildcard receiver, the matched one) */
    void* source_clientd;             /* the source-notification create function's answer */
    lbm_msg_properties_t* properties; /* NULL when the message carries none; owned by the message */
    lbm_response_t* response;         /* requests only; owned by the message */
    void* internal;                   /* the library's own */
};

/* Keeps a message valid after its callback; each retention is undone by one
 * lbm_msg_delete. The library's own hold ends when the callback returns. */
int lbm_msg_retain(lbm_msg_t* msg);
int lbm_msg_delete(lbm_msg_t* msg);

/* ---- Receivers ---------------------------------------------------------- */

/* A receiver's message callback, on its context thread (rcv is NULL for a
 * wildcard receiver); the return value is ignored. */
typedef int (*lbm_rcv_cb_proc)(lbm_rcv_t* rcv, lbm_msg_t* msg, void* clientd);

/* "source_notification_function": create_func runs before anything of a new
 * source reaches the receiver and answers the source's source_clientd;
 * delete_func runs after its EOS (or when the receiver is deleted). */
typedef void* (*lbm_src_notify_create_cb_proc)(const char* source_name, void* clientd);
typedef int (*lbm_src_notify_delete_cb_proc)(const char* source_name, void* clientd, void* source_clientd);
typedef struct lbm_rcv_src_notification_func_stct {
    lbm_src_notify_create_cb_proc create_func;
    lbm_src_notify_delete_cb_proc delete_func;
    void* clientd;
} lbm_rcv_src_notification_func_t;

/* "ume_recovery_sequence_number_info_function": for a persistent source,
 * before its registration complete notice, with the range the receiver
 * would recover; the function may raise low_sequence_number. Transports
 * without recovery do not call it. */
typedef struct lbm_ume_rcv_recovery_info_ex_func_info_stct {
    int flags;
    lbm_uint_t low_sequence_number;
    lbm_uint_t low_rxreq_max_sequence_number;
    lbm_uint_t high_sequence_number;
    const char* source;
    void* source_clientd;
} lbm_ume_rcv_recovery_info_ex_func_info_t;
typedef int (*lbm_ume_rcv_recovery_info_ex_cb_proc)(lbm_ume_rcv_recovery_info_ex_func_info_t* info, void* clientd);
typedef struct lbm_ume_rcv_recovery_info_ex_func_stct {
    lbm_ume_rcv_recovery_info_ex_cb_proc func;
    void* clientd;
} lbm_ume_rcv_recovery_info_ex_func_t;

/* Creates a receiver on a topic object of the same context (from
 * lbm_rcv_topic_lookup); it hears every source of the topic. */
int lbm_rcv_create(lbm_rcv_t** rcvp, lbm_context_t* ctx, lbm_topic_t* topic, lbm_rcv_cb_proc proc, void* clientd,
                   lbm_event_queue_t* evq);
/* Deletes a receiver: the notification delete function runs for each source
 * it still knew; no callback of the receiver runs once this returns. */
int lbm_rcv_delete(lbm_rcv_t* rcv);

/* Store catch-up. proc runs once on the receiver's context thread, after
 * every message that the stores of the receiver's sources held when the call
 * was made has been delivered to the receiver (its callbacks for them have
 * run), caught_up 1; or, when the stores cannot tell within
 * LBM_RCV_STORE_SYNC_LIMIT_MSEC, caught_up 0. Messages of sources without
 * stores are not waited for. With the in-process transport, whose stores
 * hold a message as it is sent, proc runs after every message already sent
 * to the receiver. Not once the receiver is deleted. */
#define LBM_RCV_STORE_SYNC_LIMIT_MSEC 30000
typedef int (*lbm_rcv_store_sync_cb_proc)(lbm_rcv_t* rcv, int caught_up, void* clientd);
int lbm_rcv_store_sync(lbm_rcv_t* rcv, lbm_rcv_store_sync_cb_proc proc, void* clientd);

/* ---- Wildcard receivers ------------------------------------------------- */

typedef int (*lbm_wildcard_rcv_create_cb_proc)(const char* topic, lbm_rcv_topic_attr_t* attr, void* clientd);
typedef int (*lbm_wildcard_rcv_delete_cb_proc)(const char* topic, void* clientd);
/* "receiver_create_callback": a topic begins to match; attr is the topic's
 * own copy of the receiver attributes, which the callback may change (its
 * source-notification functions serve that topic). */
typedef struct lbm_wildcard_rcv_create_func_stct {
    lbm_wildcard_rcv_create_cb_proc create_func;
    void* clientd;
} lbm_wildcard_rcv_create_func_t;
/* "receiver_delete_callback": the last source of a topic has gone. */
typedef struct lbm_wildcard_rcv_delete_func_stct {
    lbm_wildcard_rcv_delete_cb_proc delete_func;
    void* clientd;
} lbm_wildcard_rcv_delete_func_t;

/* Creates a wildcard receiver on a pattern (see the top of this header);
 * rcv_attr and wattr may be NULL. A pattern that does not compile: LBM_EINVAL. */
int lbm_wildcard_rcv_create(lbm_wildcard_rcv_t** wrcvp, lbm_context_t* ctx, const char* pattern,
                            const lbm_rcv_topic_attr_t* rcv_attr, const lbm_wildcard_rcv_attr_t* wattr,
                            lbm_rcv_cb_proc proc, void* clientd, lbm_event_queue_t* evq);
/* Deletes a wildcard receiver as lbm_rcv_delete does, then runs the
 * receiver delete callback for each topic it still had. */
int lbm_wildcard_rcv_delete(lbm_wildcard_rcv_t* wrcv);

/* ---- Statistics --------------------------------------------------------- */

/* Kinds of transport statistics (the type field): the source option
 * "transport" of the source concerned. */
#define LBM_TRANSPORT_STAT_TCP 0
#define LBM_TRANSPORT_STAT_LBTRU 1
#define LBM_TRANSPORT_STAT_LBTRM 16
#define LBM_TRANSPORT_STAT_LBTRDMA 32
#define LBM_TRANSPORT_STAT_LBTIPC 64

#define LBM_MSG_MAX_SOURCE_LEN 128

typedef struct lbm_src_transport_stats_tcp_stct {
    lbm_ulong_t num_clients;
    lbm_ulong_t bytes_buffered;
} lbm_src_transport_stats_tcp_t;
typedef struct lbm_src_transport_stats_lbtru_stct {
    lbm_ulong_t msgs_sent;
    lbm_ulong_t bytes_sent;
    lbm_ulong_t nak_pckts_rcved;
    lbm_ulong_t naks_rcved;
    lbm_ulong_t naks_ignored;
    lbm_ulong_t naks_shed;
    lbm_ulong_t naks_rx_delay_ignored;
    lbm_ulong_t rxs_sent;
    lbm_ulong_t num_clients;
    lbm_ulong_t rx_bytes_sent;
} lbm_src_transport_stats_lbtru_t;
typedef struct lbm_src_transport_stats_lbtrm_stct {
    lbm_ulong_t msgs_sent;
    lbm_ulong_t bytes_sent;
    lbm_ulong_t txw_msgs;
    lbm_ulong_t txw_bytes;
    lbm_ulong_t nak_pckts_rcved;
    lbm_ulong_t naks_rcved;
    lbm_ulong_t naks_ignored;
    lbm_ulong_t naks_shed;
    lbm_ulong_t naks_rx_delay_ignored;
    lbm_ulong_t rxs_sent;
    lbm_ulong_t rctlr_data_msgs;
    lbm_ulong_t rctlr_rx_msgs;
    lbm_ulong_t rx_bytes_sent;
} lbm_src_transport_stats_lbtrm_t;
typedef struct lbm_src_transport_stats_lbtrdma_stct {
    lbm_ulong_t num_clients;
    lbm_ulong_t msgs_sent;
    lbm_ulong_t bytes_sent;
} lbm_src_transport_stats_lbtrdma_t;
typedef struct lbm_src_transport_stats_lbtipc_stct {
    lbm_ulong_t num_clients;
    lbm_ulong_t msgs_sent;
    lbm_ulong_t bytes_sent;
} lbm_src_transport_stats_lbtipc_t;

/* A source's statistics: type, its name, and the counters of its kind
 * (messages and bytes sent, receivers hearing it as clients). */
typedef struct lbm_src_transport_stats_stct {
    int type;
    char source[LBM_MSG_MAX_SOURCE_LEN];
    union {
        lbm_src_transport_stats_tcp_t tcp;
        lbm_src_transport_stats_lbtru_t lbtru;
        lbm_src_transport_stats_lbtrm_t lbtrm;
        lbm_src_transport_stats_lbtrdma_t lbtrdma;
        lbm_src_transport_stats_lbtipc_t lbtipc;
    } transport;
} lbm_src_transport_stats_t;
int lbm_src_retrieve_transport_stats(lbm_src_t* src, lbm_src_transport_stats_t* stats);

typedef struct lbm_rcv_transport_stats_tcp_stct {
    lbm_ulong_t bytes_rcved;
    lbm_ulong_t lbm_msgs_rcved;
    lbm_ulong_t lbm_msgs_no_topic_rcved;
    lbm_ulong_t lbm_reqs_rcved;
} lbm_rcv_transport_stats_tcp_t;
typedef struct lbm_rcv_transport_stats_lbtru_stct {
    lbm_ulong_t msgs_rcved;
    lbm_ulong_t bytes_rcved;
    lbm_ulong_t nak_pckts_sent;
    lbm_ulong_t naks_sent;
    lbm_ulong_t lost;
    lbm_ulong_t ncfs_ignored;
    lbm_ulong_t ncfs_shed;
    lbm_ulong_t ncfs_rx_delay;
    lbm_ulong_t ncfs_unknown;
    lbm_ulong_t nak_stm_min;
    lbm_ulong_t nak_stm_mean;
    lbm_ulong_t nak_stm_max;
    lbm_ulong_t nak_tx_min;
    lbm_ulong_t nak_tx_mean;
    lbm_ulong_t nak_tx_max;
    lbm_ulong_t duplicate_data;
    lbm_ulong_t unrecovered_txw;
    lbm_ulong_t unrecovered_tmo;
    lbm_ulong_t lbm_msgs_rcved;
    lbm_ulong_t lbm_msgs_no_topic_rcved;
    lbm_ulong_t lbm_reqs_rcved;
    lbm_ulong_t dgrams_dropped_size;
    lbm_ulong_t dgrams_dropped_type;
    lbm_ulong_t dgrams_dropped_version;
    lbm_ulong_t dgrams_dropped_hdr;
    lbm_ulong_t dgrams_dropped_sid;
    lbm_ulong_t dgrams_dropped_other;
} lbm_rcv_transport_stats_lbtru_t;
typedef struct lbm_rcv_transport_stats_lbtrm_stct {
    lbm_ulong_t msgs_rcved;
    lbm_ulong_t bytes_rcved;
    lbm_ulong_t nak_pckts_sent;
    lbm_ulong_t naks_sent;
    lbm_ulong_t lost;
    lbm_ulong_t ncfs_ignored;
    lbm_ulong_t ncfs_shed;
    lbm_ulong_t ncfs_rx_delay;
    lbm_ulong_t ncfs_unknown;
    lbm_ulong_t nak_stm_min;
    lbm_ulong_t nak_stm_mean;
    lbm_ulong_t nak_stm_max;
    lbm_ulong_t nak_tx_min;
    lbm_ulong_t nak_tx_mean;
    lbm_ulong_t nak_tx_max;
    lbm_ulong_t duplicate_data;
    lbm_ulong_t unrecovered_txw;
    lbm_ulong_t unrecovered_tmo;
    lbm_ulong_t lbm_msgs_rcved;
    lbm_ulong_t lbm_msgs_no_topic_rcved;
    lbm_ulong_t lbm_reqs_rcved;
    lbm_ulong_t dgrams_dropped_size;
    lbm_ulong_t dgrams_dropped_type;
    lbm_ulong_t dgrams_dropped_version;
    lbm_ulong_t dgrams_dropped_hdr;
    lbm_ulong_t dgrams_dropped_other;
    lbm_ulong_t out_of_order;
} lbm_rcv_transport_stats_lbtrm_t;
typedef struct lbm_rcv_transport_stats_lbtrdma_stct {
    lbm_ulong_t msgs_rcved;
    lbm_ulong_t bytes_rcved;
    lbm_ulong_t lbm_msgs_rcved;
    lbm_ulong_t lbm_msgs_no_topic_rcved;
    lbm_ulong_t lbm_reqs_rcved;
} lbm_rcv_transport_stats_lbtrdma_t;
typedef struct lbm_rcv_transport_stats_lbtipc_stct {
    lbm_ulong_t msgs_rcved;
    lbm_ulong_t bytes_rcved;
    lbm_ulong_t lbm_msgs_rcved;
    lbm_ulong_t lbm_msgs_no_topic_rcved;
    lbm_ulong_t lbm_reqs_rcved;
} lbm_rcv_transport_stats_lbtipc_t;

/* A receiver's statistics for one source it hears: the source's kind and
 * name, and the messages, bytes and requests received from it. */
typedef struct lbm_rcv_transport_stats_stct {
    int type;
    char source[LBM_MSG_MAX_SOURCE_LEN];
    union {
        lbm_rcv_transport_stats_tcp_t tcp;
        lbm_rcv_transport_stats_lbtru_t lbtru;
        lbm_rcv_transport_stats_lbtrm_t lbtrm;
        lbm_rcv_transport_stats_lbtrdma_t lbtrdma;
        lbm_rcv_transport_stats_lbtipc_t lbtipc;
    } transport;
} lbm_rcv_transport_stats_t;
/* One record per source the receiver hears: *num in is the room of stats,
 * out the number of sources. More sources than room: LBM_EINVAL, with *num
 * the number of sources and nothing filled. size is sizeof one record. */
int lbm_rcv_retrieve_all_transport_stats_ex(lbm_rcv_t* rcv, int* num, int size, lbm_rcv_transport_stats_t* stats);
/* The same with records of this header's size. */
int lbm_rcv_retrieve_all_transport_stats(lbm_rcv_t* rcv, int* num, lbm_rcv_transport_stats_t* stats);

/* A context's statistics: tr_src_topics and tr_rcv_topics count its live
 * sources and receivers (wildcard receivers included), send_would_block and
 * the rest stay 0 (nothing blocks). */
typedef struct lbm_context_stats_stct {
    lbm_ulong_t tr_dgrams_sent;
    lbm_ulong_t tr_bytes_sent;
    lbm_ulong_t tr_dgrams_rcved;
    lbm_ulong_t tr_bytes_rcved;
    lbm_ulong_t tr_dgrams_dropped_ver;
    lbm_ulong_t tr_dgrams_dropped_type;
    lbm_ulong_t tr_dgrams_dropped_malformed;
    lbm_ulong_t tr_dgrams_send_failed;
    lbm_ulong_t tr_src_topics;
    lbm_ulong_t tr_rcv_topics;
    lbm_ulong_t tr_rcv_unresolved_topics;
    lbm_ulong_t lbtrm_unknown_msgs_rcved;
    lbm_ulong_t lbtru_unknown_msgs_rcved;
    lbm_ulong_t send_blocked;
    lbm_ulong_t send_would_block;
    lbm_ulong_t resp_blocked;
    lbm_ulong_t resp_would_block;
    lbm_ulong_t uim_dup_msgs_rcved;
    lbm_ulong_t uim_msgs_no_stream_rcved;
} lbm_context_stats_t;
int lbm_context_retrieve_stats(lbm_context_t* ctx, lbm_context_stats_t* stats);

#ifdef __cplusplus
}
#endif

#endif
