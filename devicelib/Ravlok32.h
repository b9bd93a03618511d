// The device library's ABI: every operation and record that the application, the library and the
// test fake share. This header is the only declaration of it.
//
// Records are packed and little-endian with fixed offsets. Flags are 32-bit integers: the
// application writes -1 for yes and 0 for no, and reads any non-zero value as yes. Money values in
// records are 32-bit floats in currency units; a single amount passed alone is a 64-bit float.
#ifndef RAVLOK32_H
#define RAVLOK32_H

#include <stddef.h>
#include <stdint.h>

#if defined(RAVLOK32_BUILD)
#define RAVLOK32_API __attribute__((visibility("default")))
#else
#define RAVLOK32_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

// What CheckMDB reports for one bus address (address = MDB address / 8).
typedef struct TMDBDevice {
    int32_t Present;          // non-zero: something answered at this address
    int32_t Usable;           // non-zero: the library supports the device found there
    char ManufacturerCode[4]; // three letters and a NUL
    uint8_t Reserved[16];
} TMDBDevice;

// What the line of the bus is and how it fares (GetMDBBusState). Texts end with a NUL.
typedef struct TMDBBusState {
    int32_t Open;       // non-zero while the bus is open
    int32_t Simulated;  // non-zero: the library's own simulated bus
    int32_t LinkLost;   // non-zero: the line to the bus interface failed and is not back yet
    int32_t Attempts;   // reconnections tried since it failed
    int32_t Reconnects; // times the line came back since the bus opened
    char Line[96];      // the port and its line: "COM2 = uart:/dev/ttyS0", "COM1 = sim"
    char Why[160];      // while LinkLost: what failed
} TMDBBusState;

// Change giver identity, setup and coin values.
typedef struct TCHGInfo {
    char Serial[13];
    char Model[13];
    uint8_t VersionMajor;
    uint8_t VersionMinor;
    uint8_t Features[4];
    int32_t Country;  // MDB country code, decimal digits packed one per hex digit
    int32_t Decimals; // decimal places of every amount of the changer
    float LeastCoin;
    float CoinValue[16];
    int32_t TubePresent[16];
} TCHGInfo;

typedef struct TCHGTubeStat {
    int32_t Count[16];
    int32_t Full[16];
    int32_t Fault[16];
} TCHGTubeStat;

typedef struct TCHGCurrent {
    int32_t Enable[16];
} TCHGCurrent;

typedef struct TCHGPoll {
    int32_t Status;
    int32_t CoinType;
    int32_t TubeCount;
    int32_t ErrorCode;
} TCHGPoll;

typedef struct TCHGDispense {
    int32_t Number[16];
} TCHGDispense;

typedef struct TBLVInfo {
    char Serial[13];
    char Model[13];
    uint8_t VersionMajor;
    uint8_t VersionMinor;
    uint8_t Features[4];
    int32_t Country;
    int32_t Decimals;
    int32_t HasEscrow;
    int32_t StackerCapacity;
    float BillValue[16];
} TBLVInfo;

typedef struct TBLVStacker {
    int32_t Count;
    int32_t Full;
} TBLVStacker;

typedef struct TBLVCurrent {
    int32_t Enable[16];
    int32_t Escrow[16];
} TBLVCurrent;

typedef struct TBLVPoll {
    uint32_t Status;
    int32_t BillType;
    int32_t Route;     // 0 stacked, 1 escrow position, 2 returned, 4 rejected
    int32_t ErrorCode; // the result code when Status has bit 28 set
} TBLVPoll;

// The coin validator's info buffer is 176 bytes; the application reads the first 112.
typedef struct TTevoInfo {
    char Serial[13];
    char Model[13];
    uint8_t VersionMajor;
    uint8_t VersionMinor;
    uint8_t Features[4];
    int32_t Country;
    int32_t Decimals;
    float CoinValue[16];
    int32_t Slots;
    int32_t Cashbox;
    uint8_t Reserved[64];
} TTevoInfo;

typedef struct TTevoCurrent {
    int32_t Cashbox;
    int32_t Enable[16];
    int32_t InCashbox[16];
    int32_t Slot[16];
} TTevoCurrent;

typedef struct TTevoPoll {
    uint32_t Status;
    int32_t CoinType;
    int32_t Slot;
    int32_t RejectNumber;
    int32_t Detail;
    int32_t ErrorCode;
} TTevoPoll;

typedef struct TMDBStat {
    float UnitValue[16];
    int32_t Count[16];
    float TotalValue[16];
    int32_t Rejects;
} TMDBStat;

// Cashless readers (version 1.11). The operations take the reader's number: 1 for the reader at
// MDB address 0x10, 2 for the one at 0x60; any other number is MDB_ERR_BAD_ARGUMENT.

// What the reader told about itself: READER CONFIG DATA, PERIPHERAL ID and the price range last
// sent. Amounts are in currency units: a reader value P means P x ScaleFactor x 10^-Decimals.
typedef struct TCashlessInfo {
    char Manufacturer[4]; // three letters and a NUL
    char Serial[13];
    char Model[13];
    uint8_t VersionMajor; // software version: the two BCD bytes as sent (02 07)
    uint8_t VersionMinor;
    int32_t Level;            // the level both sides work at: the lower of the reader's and ours
    int32_t ReaderLevel;      // the reader's own feature level (1-3)
    int32_t Country;          // country/currency code, decimal digits packed one per hex digit
    int32_t ScaleFactor;      // every amount on the bus is a multiple of this
    int32_t Decimals;         // decimal places of every amount of the reader
    int32_t MaxResponse;      // seconds the reader may stay silent (its non-response time)
    int32_t Options;          // config options: bit 0 refunds, 1 multivend, 2 display, 3 cash sale
    uint32_t OfferedFeatures; // level 3 option bits the reader offers (bit 0 FTL, 1 32-bit, ...)
    uint32_t EnabledFeatures; // the option bits the library switched on
    float MaxPrice;           // the range last sent with SETUP; -1 when not known
    float MinPrice;
    uint8_t Reserved[16];
} TCashlessInfo;

// One event of a reader, or the session's state when there was none.
typedef struct TCashlessPoll {
    uint32_t Status;     // CSL_STATUS_* bits
    int32_t State;       // CSL_STATE_*: the session's state after this event
    float Funds;         // BEGIN SESSION: the funds on the card; -1 when the reader does not know
    float Amount;        // VEND APPROVED: what the reader charged; REVALUE LIMIT: the limit
    int32_t Token;       // VEND APPROVED with the token value: no amount, a token paid
    int32_t ReaderError; // MALFUNCTION: the reader's error code (high nibble the kind)
    int32_t ReaderState; // COMMAND OUT OF SEQUENCE: the reader's state (level 2/3), else 0
    int32_t ErrorCode;   // the result code when Status has CSL_STATUS_ERROR set
} TCashlessPoll;

// The vends and sales of one reader. They never touch the coin and bill credit.
typedef struct TCashlessStat {
    int32_t Vends;      // approved vends sold, token vends included
    float VendTotal;    // what the reader charged for them (token vends count 0)
    int32_t TokenVends; // of Vends, those paid with a token
    int32_t Denied;     // vends the reader refused, or that were cancelled before approval
    int32_t Failed;     // approved vends that could not be dispensed (refund asked for)
    int32_t CashSales;  // cash sales reported to the reader
    float CashTotal;
    int32_t Revalues; // revalues the reader approved
    float RevalueTotal;
    int32_t RefundErrors; // failed refunds reported by the reader (credit lost)
} TCashlessStat;

#pragma pack(pop)

// Result codes. 0 is success; GetMDBErrorMessage has a text for each, and for unknown codes.
enum {
    MDB_OK = 0,
    MDB_ERR_NOT_OPEN = 1,           // the bus is not open
    MDB_ERR_ALREADY_OPEN = 2,       // the bus is open already
    MDB_ERR_PORT_CONFIG = 3,        // the port map entry for the port is not usable
    MDB_ERR_PORT_OPEN = 4,          // the port's device could not be opened
    MDB_ERR_NULL_POINTER = 5,       // a record pointer was null
    MDB_ERR_BAD_ARGUMENT = 6,       // an argument is out of range
    MDB_ERR_NO_RESPONSE = 7,        // the device did not answer
    MDB_ERR_NAK = 8,                // the device refused the command
    MDB_ERR_CHECKSUM = 9,           // the reply's checksum was wrong twice
    MDB_ERR_PROTOCOL = 10,          // the reply made no sense
    MDB_ERR_NO_AUX_OUTPUTS = 11,    // the interface has no auxiliary outputs
    MDB_ERR_DEVICE_NOT_OPEN = 12,   // the device was not opened first
    MDB_ERR_NO_DEVICE = 13,         // no supported device at that address
    MDB_ERR_TUBE_EMPTY = 14,        // a tube holds too few coins
    MDB_ERR_PAYOUT_INCOMPLETE = 15, // fewer coins came out than asked for
    MDB_ERR_CANNOT_PAY_EXACT = 16,  // the amount cannot be paid exactly from the tubes
    MDB_ERR_IO = 17,                // the connection to the interface failed
    MDB_ERR_BUSY = 18,              // the device is busy
    MDB_ERR_DEVICE_FAULT = 19,      // the device reported a fault
    MDB_ERR_UNSUPPORTED = 20,       // the device or interface does not offer this
    MDB_ERR_NO_ESCROW = 21,         // no bill is held in escrow
    MDB_ERR_INTERNAL = 22,          // a fault inside the library
    MDB_ERR_RESET_UNANSWERED = 23,  // nothing on the bus answered the reset
    // What a coin changer or coin validator reports in its POLL reply, one code per condition;
    // a poll record carries them with its error bit.
    MDB_ERR_NO_CREDIT = 24,          // a validated coin did not reach the point of credit
    MDB_ERR_TUBE_SENSOR = 25,        // defective tube sensor
    MDB_ERR_DOUBLE_ARRIVAL = 26,     // two coins came too close together
    MDB_ERR_ACCEPTOR_UNPLUGGED = 27, // the coin acceptor is unplugged
    MDB_ERR_TUBE_JAM = 28,           // a coin is stuck in a payout tube
    MDB_ERR_ROM_CHECKSUM = 29,       // the device's program memory fails its checksum
    MDB_ERR_COIN_ROUTING = 30,       // a validated coin went the wrong way
    MDB_ERR_COIN_JAM = 31,           // a coin is stuck in the acceptance path
    MDB_ERR_COIN_REMOVAL = 32,       // possible credited coin removal
    MDB_ERR_UNKNOWN_STATUS = 33,     // a status code that MDB does not define
    MDB_ERR_DEVICE_RESET = 34,       // the device reset itself and was set up again
    // Cashless readers (version 1.11).
    MDB_ERR_SESSION_STATE = 35 // the reader's session is not in a state that allows this
};

// Bits of TCHGPoll.Status (bit 0 is the lowest). The change giver window examines them in the
// order coin, manual, escrow, no MDB, no response, busy, reject, lead, error; others it ignores.
enum {
    CHG_STATUS_MANUAL_DISPENSED = 1 << 0, // coins paid out by hand at the changer
    CHG_STATUS_COIN_ACCEPTED = 1 << 1, // a coin reached a tube or the cash box: CoinType, TubeCount
    CHG_STATUS_ESCROW_RETURN = 1 << 2, // the escrow lever asks for the money back
    CHG_STATUS_BUSY = 1 << 3,          // payout busy or changer busy
    CHG_STATUS_NO_MDB = 1 << 7,        // the line to the bus interface failed ("No MDB to MP")
    CHG_STATUS_LEAD = 1 << 14,         // slugs came in ("Lead")
    CHG_STATUS_REJECT = 1 << 15,       // a coin was returned
    CHG_STATUS_NO_RESPONSE = 1 << 16,  // silent for longer than the non-response time
    CHG_STATUS_ERROR = 1 << 28         // a call failed: ErrorCode holds its result code
};

// PollCHG's result: the bits of the poll record, and bit 1 when this poll changed the credit and
// the coin statistics.
enum { CHG_POLL_CREDIT = 1 << 1 };

// TBLVPoll.Status: bit 0 is a bill event (BillType and Route are valid); any other event is one
// status bit, bit n for the MDB status code n. Bit 28 carries a failed call's ErrorCode.
enum {
    BLV_STATUS_BILL = 1 << 0,
    BLV_STATUS_MOTOR = 1 << 1,  // defective motor
    BLV_STATUS_SENSOR = 1 << 2, // sensor problem
    BLV_STATUS_BUSY = 1 << 3,
    BLV_STATUS_ROM_CHECKSUM = 1 << 4,
    BLV_STATUS_JAM = 1 << 5,
    BLV_STATUS_RESET = 1 << 6, // the validator restarted
    BLV_STATUS_BILL_REMOVED = 1 << 7,
    BLV_STATUS_CASHBOX_OUT = 1 << 8, // cash box out of position
    BLV_STATUS_DISABLED = 1 << 9,
    BLV_STATUS_INVALID_ESCROW = 1 << 10, // invalid escrow request
    BLV_STATUS_REJECT = 1 << 11,         // a bill was not recognised
    BLV_STATUS_NO_RESPONSE = 1 << 12,    // silent for longer than the non-response time
    BLV_STATUS_UNKNOWN = 1 << 19,        // an event the library cannot place
    BLV_STATUS_ERROR = 1 << 28           // a call failed: ErrorCode holds its result code
};

// TBLVPoll.Route of a bill event; other routes (recycler) have no name of their own.
enum {
    BLV_ROUTE_STACKED = 0,
    BLV_ROUTE_ESCROW = 1, // held in the escrow position
    BLV_ROUTE_RETURNED = 2,
    BLV_ROUTE_REJECTED = 4
};

// PollBLV's result: bit 0 when a bill event changed the credit and the bill statistics.
enum { BLV_POLL_CREDIT = 1 << 0 };

// Bits of TTevoPoll.Status.
enum {
    TEVO_STATUS_COIN_ACCEPTED = 1 << 0,   // CoinType; Slot when Detail is set
    TEVO_STATUS_RESET = 1 << 1,           // the validator restarted
    TEVO_STATUS_REJECT = 1 << 2,          // coins returned without a reason number
    TEVO_STATUS_REJECT_NUMBERED = 1 << 3, // RejectNumber; CoinType when Detail is set
    TEVO_STATUS_UNKNOWN = 1 << 6,         // an event the library cannot place
    TEVO_STATUS_NO_RESPONSE = 1 << 7,     // silent for longer than the non-response time
    TEVO_STATUS_ERROR = 1 << 28           // a call failed: ErrorCode holds its result code
};

// PollTevo's result: a value, not bits. Anything but TEVO_POLL_NONE means a record waits for
// GetLastTevoPoll; only TEVO_POLL_CREDIT says that it changed the credit.
enum { TEVO_POLL_NONE = 0, TEVO_POLL_CREDIT = 1, TEVO_POLL_EVENT = 2 };

// Bits of TCashlessPoll.Status: one reader message each (several messages of one POLL reply come
// one record at a time), plus the library's own bits from bit 24 up.
enum {
    CSL_STATUS_JUST_RESET = 1 << 0,        // the reader restarted; a session it had is over
    CSL_STATUS_CONFIG = 1 << 1,            // READER CONFIG DATA came
    CSL_STATUS_DISPLAY = 1 << 2,           // DISPLAY REQUEST (the library does not show it)
    CSL_STATUS_BEGIN_SESSION = 1 << 3,     // a card or phone: Funds
    CSL_STATUS_SESSION_CANCEL = 1 << 4,    // the customer ended the session at the reader
    CSL_STATUS_VEND_APPROVED = 1 << 5,     // Amount, or Token
    CSL_STATUS_VEND_DENIED = 1 << 6,       // the reader refused the vend (or it was cancelled)
    CSL_STATUS_END_SESSION = 1 << 7,       // the session is over, the reader is enabled again
    CSL_STATUS_CANCELLED = 1 << 8,         // the answer to CancelCashless
    CSL_STATUS_PERIPHERAL_ID = 1 << 9,     // identification came
    CSL_STATUS_MALFUNCTION = 1 << 10,      // ReaderError
    CSL_STATUS_OUT_OF_SEQUENCE = 1 << 11,  // ReaderState; the library resets the reader
    CSL_STATUS_REVALUE_APPROVED = 1 << 12, // the card took the amount
    CSL_STATUS_REVALUE_DENIED = 1 << 13,   // it did not (or no card is there)
    CSL_STATUS_REVALUE_LIMIT = 1 << 14,    // Amount: how much the card can still take
    CSL_STATUS_TIME_REQUEST = 1 << 15,     // the reader asked for the date and time
    CSL_STATUS_UNKNOWN = 1 << 19,          // a message the library cannot place
    CSL_STATUS_REPEAT = 1 << 20,           // a message the reader sent again: counted once
    CSL_STATUS_NO_RESPONSE = 1 << 24,      // silent for longer than its non-response time
    CSL_STATUS_ERROR = 1 << 28             // a call failed: ErrorCode holds its result code
};

// TCashlessPoll.State: where the session stands.
enum {
    CSL_STATE_INACTIVE = 0,       // not set up (not opened, or restarted)
    CSL_STATE_DISABLED = 1,       // set up, not taking cards
    CSL_STATE_ENABLED = 2,        // idle: waiting for a card
    CSL_STATE_SESSION = 3,        // a session is open with Funds
    CSL_STATE_VEND_REQUESTED = 4, // VEND REQUEST sent, no answer yet
    CSL_STATE_VEND_APPROVED = 5,  // approved with Amount: dispense, then success or failure
    CSL_STATE_VEND_DENIED = 6,    // denied: nothing to dispense
    CSL_STATE_ENDING = 7,         // SESSION COMPLETE sent, waiting for END SESSION
    CSL_STATE_REVALUE = 8         // REVALUE REQUEST sent, no answer yet
};

// PollCashless's result: bits. CSL_POLL_EVENT: a record waits for GetLastCashlessPoll;
// CSL_POLL_STAT: this poll changed the reader's statistics.
enum { CSL_POLL_EVENT = 1 << 0, CSL_POLL_STAT = 1 << 1 };

// Bus
RAVLOK32_API int32_t OpenMDB(int32_t port);
RAVLOK32_API int32_t CloseMDB(void);
RAVLOK32_API int32_t ResetMDBDevices(void);
RAVLOK32_API int32_t CheckMDB(int32_t address, TMDBDevice* device);
// The line and its health; never waits for the bus. A network or USB line that fails is
// reconnected by the library with a growing pause between tries, and the devices are set up
// again when it is back.
RAVLOK32_API int32_t GetMDBBusState(TMDBBusState* state);

// Credit and outputs. mode 0 reads, -1 clears (the pointer may then be null).
RAVLOK32_API int32_t GetMDBCredit(double* credit, int32_t mode);
RAVLOK32_API int32_t SetAuxPort(uint8_t value, uint8_t mask);

// Debug window
RAVLOK32_API int32_t OpenMDBDebugWin(void);
RAVLOK32_API int32_t CloseMDBDebugWin(void);

// Statistics. mode 0 reads, -1 clears (the pointer may then be null).
RAVLOK32_API int32_t GetMDBCoinStat(TMDBStat* stat, int32_t mode);
RAVLOK32_API int32_t GetMDBBillStat(TMDBStat* stat, int32_t mode);

// Change giver
RAVLOK32_API int32_t OpenCHG(void);
RAVLOK32_API int32_t CloseCHG(void);
RAVLOK32_API int32_t ResetCHG(void);
RAVLOK32_API int32_t GetCHGInfo(TCHGInfo* info);
RAVLOK32_API int32_t GetCHGTubeStat(TCHGTubeStat* tubes);
RAVLOK32_API int32_t SetCHGCurrent(TCHGCurrent* current);
RAVLOK32_API int32_t PollCHG(void);
RAVLOK32_API int32_t GetLastCHGPoll(TCHGPoll* poll);
RAVLOK32_API int32_t DispenseCHGCoins(TCHGDispense* dispense);
RAVLOK32_API int32_t DispenseCHGValue(double* amount, int32_t force);
RAVLOK32_API int32_t SetCHGDisplay(int32_t attributes, int32_t x, int32_t y, const char* text);

// Bill validator
RAVLOK32_API int32_t OpenBLV(void);
RAVLOK32_API int32_t CloseBLV(void);
RAVLOK32_API int32_t ResetBLV(void);
RAVLOK32_API int32_t GetBLVInfo(TBLVInfo* info);
RAVLOK32_API int32_t GetBLVStacker(TBLVStacker* stacker);
RAVLOK32_API int32_t SetBLVCurrent(TBLVCurrent* current);
RAVLOK32_API int32_t ReturnBLVBill(void);
RAVLOK32_API int32_t StackBLVBill(void);
RAVLOK32_API int32_t PollBLV(void);
RAVLOK32_API int32_t GetLastBLVPoll(TBLVPoll* poll);

// Coin validator
RAVLOK32_API int32_t OpenTevo(void);
RAVLOK32_API int32_t CloseTevo(void);
RAVLOK32_API int32_t ResetTevo(void);
RAVLOK32_API int32_t GetTevoInfo(TTevoInfo* info);
RAVLOK32_API int32_t GetTevoCurrent(TTevoCurrent* current);
RAVLOK32_API int32_t SetTevoCurrent(TTevoCurrent* current);
RAVLOK32_API int32_t GetTevoCustomer(int32_t* customer);
RAVLOK32_API int32_t PollTevo(void);
RAVLOK32_API int32_t GetLastTevoPoll(TTevoPoll* poll);

// Cashless readers: reader 1 at 0x10, reader 2 at 0x60. Amounts are in currency units; one that
// is not a whole number of the reader's scale is MDB_ERR_BAD_ARGUMENT, never rounded.
RAVLOK32_API int32_t OpenCashless(int32_t reader);
RAVLOK32_API int32_t CloseCashless(int32_t reader);
RAVLOK32_API int32_t ResetCashless(int32_t reader);
RAVLOK32_API int32_t GetCashlessInfo(int32_t reader, TCashlessInfo* info);
RAVLOK32_API int32_t SetCashlessPrices(int32_t reader, double maxPrice, double minPrice);
RAVLOK32_API int32_t EnableCashless(int32_t reader, int32_t enable);
RAVLOK32_API int32_t CancelCashless(int32_t reader);
RAVLOK32_API int32_t RequestCashlessVend(int32_t reader, double price, int32_t item);
RAVLOK32_API int32_t CancelCashlessVend(int32_t reader);
RAVLOK32_API int32_t CashlessVendSuccess(int32_t reader, int32_t item);
RAVLOK32_API int32_t CashlessVendFailure(int32_t reader);
RAVLOK32_API int32_t CashlessSessionComplete(int32_t reader);
RAVLOK32_API int32_t CashlessCashSale(int32_t reader, double price, int32_t item);
RAVLOK32_API int32_t RequestCashlessRevalueLimit(int32_t reader);
RAVLOK32_API int32_t RevalueCashless(int32_t reader, double amount);
RAVLOK32_API int32_t PollCashless(int32_t reader);
RAVLOK32_API int32_t GetLastCashlessPoll(int32_t reader, TCashlessPoll* poll);
// mode 0 reads, -1 clears (the pointer may then be null).
RAVLOK32_API int32_t GetMDBCashlessStat(int32_t reader, TCashlessStat* stat, int32_t mode);

// Texts: valid until the next call.
RAVLOK32_API const char* GetMDBErrorMessage(int32_t code);

#ifdef __cplusplus
} // extern "C"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the records are little-endian");

// The layout is the contract: every size and offset is checked here.
#define RAVLOK32_CHECK(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f)
static_assert(sizeof(TMDBDevice) == 28);
RAVLOK32_CHECK(TMDBDevice, Present, 0);
RAVLOK32_CHECK(TMDBDevice, Usable, 4);
RAVLOK32_CHECK(TMDBDevice, ManufacturerCode, 8);
RAVLOK32_CHECK(TMDBDevice, Reserved, 12);

static_assert(sizeof(TCHGInfo) == 172);
RAVLOK32_CHECK(TCHGInfo, Serial, 0);
RAVLOK32_CHECK(TCHGInfo, Model, 13);
RAVLOK32_CHECK(TCHGInfo, VersionMajor, 26);
RAVLOK32_CHECK(TCHGInfo, VersionMinor, 27);
RAVLOK32_CHECK(TCHGInfo, Features, 28);
RAVLOK32_CHECK(TCHGInfo, Country, 32);
RAVLOK32_CHECK(TCHGInfo, Decimals, 36);
RAVLOK32_CHECK(TCHGInfo, LeastCoin, 40);
RAVLOK32_CHECK(TCHGInfo, CoinValue, 44);
RAVLOK32_CHECK(TCHGInfo, TubePresent, 108);

static_assert(sizeof(TCHGTubeStat) == 192);
RAVLOK32_CHECK(TCHGTubeStat, Count, 0);
RAVLOK32_CHECK(TCHGTubeStat, Full, 64);
RAVLOK32_CHECK(TCHGTubeStat, Fault, 128);

static_assert(sizeof(TCHGCurrent) == 64);
RAVLOK32_CHECK(TCHGCurrent, Enable, 0);

static_assert(sizeof(TCHGPoll) == 16);
RAVLOK32_CHECK(TCHGPoll, Status, 0);
RAVLOK32_CHECK(TCHGPoll, CoinType, 4);
RAVLOK32_CHECK(TCHGPoll, TubeCount, 8);
RAVLOK32_CHECK(TCHGPoll, ErrorCode, 12);

static_assert(sizeof(TCHGDispense) == 64);
RAVLOK32_CHECK(TCHGDispense, Number, 0);

static_assert(sizeof(TBLVInfo) == 112);
RAVLOK32_CHECK(TBLVInfo, Serial, 0);
RAVLOK32_CHECK(TBLVInfo, Model, 13);
RAVLOK32_CHECK(TBLVInfo, VersionMajor, 26);
RAVLOK32_CHECK(TBLVInfo, VersionMinor, 27);
RAVLOK32_CHECK(TBLVInfo, Features, 28);
RAVLOK32_CHECK(TBLVInfo, Country, 32);
RAVLOK32_CHECK(TBLVInfo, Decimals, 36);
RAVLOK32_CHECK(TBLVInfo, HasEscrow, 40);
RAVLOK32_CHECK(TBLVInfo, StackerCapacity, 44);
RAVLOK32_CHECK(TBLVInfo, BillValue, 48);

static_assert(sizeof(TBLVStacker) == 8);
RAVLOK32_CHECK(TBLVStacker, Count, 0);
RAVLOK32_CHECK(TBLVStacker, Full, 4);

static_assert(sizeof(TBLVCurrent) == 128);
RAVLOK32_CHECK(TBLVCurrent, Enable, 0);
RAVLOK32_CHECK(TBLVCurrent, Escrow, 64);

static_assert(sizeof(TBLVPoll) == 16);
RAVLOK32_CHECK(TBLVPoll, Status, 0);
RAVLOK32_CHECK(TBLVPoll, BillType, 4);
RAVLOK32_CHECK(TBLVPoll, Route, 8);
RAVLOK32_CHECK(TBLVPoll, ErrorCode, 12);

static_assert(sizeof(TTevoInfo) == 176);
RAVLOK32_CHECK(TTevoInfo, Serial, 0);
RAVLOK32_CHECK(TTevoInfo, Model, 13);
RAVLOK32_CHECK(TTevoInfo, VersionMajor, 26);
RAVLOK32_CHECK(TTevoInfo, VersionMinor, 27);
RAVLOK32_CHECK(TTevoInfo, Features, 28);
RAVLOK32_CHECK(TTevoInfo, Country, 32);
RAVLOK32_CHECK(TTevoInfo, Decimals, 36);
RAVLOK32_CHECK(TTevoInfo, CoinValue, 40);
RAVLOK32_CHECK(TTevoInfo, Slots, 104);
RAVLOK32_CHECK(TTevoInfo, Cashbox, 108);
RAVLOK32_CHECK(TTevoInfo, Reserved, 112);

static_assert(sizeof(TTevoCurrent) == 196);
RAVLOK32_CHECK(TTevoCurrent, Cashbox, 0);
RAVLOK32_CHECK(TTevoCurrent, Enable, 4);
RAVLOK32_CHECK(TTevoCurrent, InCashbox, 68);
RAVLOK32_CHECK(TTevoCurrent, Slot, 132);

static_assert(sizeof(TTevoPoll) == 24);
RAVLOK32_CHECK(TTevoPoll, Status, 0);
RAVLOK32_CHECK(TTevoPoll, CoinType, 4);
RAVLOK32_CHECK(TTevoPoll, Slot, 8);
RAVLOK32_CHECK(TTevoPoll, RejectNumber, 12);
RAVLOK32_CHECK(TTevoPoll, Detail, 16);
RAVLOK32_CHECK(TTevoPoll, ErrorCode, 20);

static_assert(sizeof(TMDBStat) == 196);
RAVLOK32_CHECK(TMDBStat, UnitValue, 0);
RAVLOK32_CHECK(TMDBStat, Count, 64);
RAVLOK32_CHECK(TMDBStat, TotalValue, 128);
RAVLOK32_CHECK(TMDBStat, Rejects, 192);
static_assert(sizeof(TCashlessInfo) == 92);
RAVLOK32_CHECK(TCashlessInfo, Manufacturer, 0);
RAVLOK32_CHECK(TCashlessInfo, Serial, 4);
RAVLOK32_CHECK(TCashlessInfo, Model, 17);
RAVLOK32_CHECK(TCashlessInfo, VersionMajor, 30);
RAVLOK32_CHECK(TCashlessInfo, VersionMinor, 31);
RAVLOK32_CHECK(TCashlessInfo, Level, 32);
RAVLOK32_CHECK(TCashlessInfo, ReaderLevel, 36);
RAVLOK32_CHECK(TCashlessInfo, Country, 40);
RAVLOK32_CHECK(TCashlessInfo, ScaleFactor, 44);
RAVLOK32_CHECK(TCashlessInfo, Decimals, 48);
RAVLOK32_CHECK(TCashlessInfo, MaxResponse, 52);
RAVLOK32_CHECK(TCashlessInfo, Options, 56);
RAVLOK32_CHECK(TCashlessInfo, OfferedFeatures, 60);
RAVLOK32_CHECK(TCashlessInfo, EnabledFeatures, 64);
RAVLOK32_CHECK(TCashlessInfo, MaxPrice, 68);
RAVLOK32_CHECK(TCashlessInfo, MinPrice, 72);
RAVLOK32_CHECK(TCashlessInfo, Reserved, 76);

static_assert(sizeof(TCashlessPoll) == 32);
RAVLOK32_CHECK(TCashlessPoll, Status, 0);
RAVLOK32_CHECK(TCashlessPoll, State, 4);
RAVLOK32_CHECK(TCashlessPoll, Funds, 8);
RAVLOK32_CHECK(TCashlessPoll, Amount, 12);
RAVLOK32_CHECK(TCashlessPoll, Token, 16);
RAVLOK32_CHECK(TCashlessPoll, ReaderError, 20);
RAVLOK32_CHECK(TCashlessPoll, ReaderState, 24);
RAVLOK32_CHECK(TCashlessPoll, ErrorCode, 28);

static_assert(sizeof(TCashlessStat) == 40);
RAVLOK32_CHECK(TCashlessStat, Vends, 0);
RAVLOK32_CHECK(TCashlessStat, VendTotal, 4);
RAVLOK32_CHECK(TCashlessStat, TokenVends, 8);
RAVLOK32_CHECK(TCashlessStat, Denied, 12);
RAVLOK32_CHECK(TCashlessStat, Failed, 16);
RAVLOK32_CHECK(TCashlessStat, CashSales, 20);
RAVLOK32_CHECK(TCashlessStat, CashTotal, 24);
RAVLOK32_CHECK(TCashlessStat, Revalues, 28);
RAVLOK32_CHECK(TCashlessStat, RevalueTotal, 32);
RAVLOK32_CHECK(TCashlessStat, RefundErrors, 36);
#undef RAVLOK32_CHECK
#endif // __cplusplus

#endif // RAVLOK32_H
