/*
 * Turns result codes into sentences by searching one constant table from the top. errorText gives
 * the sentence and knownCode tells whether there is one. Library::message combines them: it starts
 * from the text, adds the number when the code is unknown, and then adds the stored failure
 * detail. Nothing here changes at run time, so both functions can be called from several threads
 * without a lock.
 */
#include "api/ErrorTexts.h"

#include "Ravlok32.h"

namespace ravlok::api {
namespace {

// text points to a string literal, so it stays valid for the whole run and nobody frees it.
struct CodeText {
    int32_t code;
    const char* text;
};

// Both functions stop at the first matching row, so a second row for the same code would never be
// reached. The texts end without a full stop because Library::message may append a detail: closing
// a closed bus gives "The MDB bus is not open. Open the bus first: nothing to close".
const CodeText kTexts[] = {
    {MDB_OK, "OK"},
    {MDB_ERR_NOT_OPEN, "The MDB bus is not open. Open the bus first"},
    {MDB_ERR_ALREADY_OPEN, "The MDB bus is open already. Close it before opening it again"},
    {MDB_ERR_PORT_CONFIG, "The port setting in Ravlok32.ini cannot be used"},
    {MDB_ERR_PORT_OPEN, "The port could not be opened"},
    {MDB_ERR_NULL_POINTER, "No record was passed to the library (null pointer)"},
    {MDB_ERR_BAD_ARGUMENT, "A value passed to the library is out of range"},
    {MDB_ERR_NO_RESPONSE, "The device did not answer. Check the cable, the power and the address"},
    {MDB_ERR_NAK, "The device refused the command (NAK)"},
    {MDB_ERR_CHECKSUM, "The device's reply had a wrong checksum, also when repeated"},
    {MDB_ERR_PROTOCOL, "The device's reply made no sense for the command sent"},
    {MDB_ERR_NO_AUX_OUTPUTS, "This bus interface has no auxiliary outputs"},
    {MDB_ERR_DEVICE_NOT_OPEN, "The device is not open. Open its window first"},
    {MDB_ERR_NO_DEVICE, "No such device is open"},
    {MDB_ERR_TUBE_EMPTY, "A tube holds too few coins for this payout"},
    {MDB_ERR_PAYOUT_INCOMPLETE, "Fewer coins came out than were asked for"},
    {MDB_ERR_CANNOT_PAY_EXACT, "The amount cannot be paid exactly from the coins in the tubes"},
    {MDB_ERR_IO, "The connection to the bus interface failed. Check the interface and its cable"},
    {MDB_ERR_BUSY, "The device is busy. Try again in a moment"},
    {MDB_ERR_DEVICE_FAULT, "The device reported a fault"},
    {MDB_ERR_UNSUPPORTED, "The device or the bus interface does not offer this function"},
    {MDB_ERR_NO_ESCROW, "No bill is held in escrow"},
    {MDB_ERR_INTERNAL, "An internal fault in the MDB library"},
    {MDB_ERR_RESET_UNANSWERED,
     "Nothing on the bus answered the reset. Check the bus power and the cable; the devices are "
     "set up again when they answer"},
    {MDB_ERR_NO_CREDIT, "No credit: a coin was validated but did not reach the point of credit; "
                        "check the coin path behind the validator"},
    {MDB_ERR_TUBE_SENSOR, "Defective tube sensor: the changer cannot tell how full a tube is; "
                          "clean or replace the tube sensor"},
    {MDB_ERR_DOUBLE_ARRIVAL, "Double arrival: two coins came too close together and went back; "
                             "insert the coins one at a time"},
    {MDB_ERR_ACCEPTOR_UNPLUGGED, "Acceptor unplugged: the coin acceptor is not connected; plug it "
                                 "in and check its cable"},
    {MDB_ERR_TUBE_JAM, "Tube jam: a coin is stuck in a payout tube; clear the tube"},
    {MDB_ERR_ROM_CHECKSUM, "ROM checksum error: the device's program memory is damaged; have the "
                           "device serviced"},
    {MDB_ERR_COIN_ROUTING, "Coin routing error: a validated coin went the wrong way; check the "
                           "coin gates and chutes"},
    {MDB_ERR_COIN_JAM, "Coin jam: a coin is stuck in the acceptance path; open the acceptor and "
                       "remove it"},
    {MDB_ERR_COIN_REMOVAL, "Possible credited coin removal: a credited coin may have been pulled "
                           "back out; check the coin entry for a string or tape"},
    {MDB_ERR_UNKNOWN_STATUS, "The device reported a status code that MDB does not define"},
    {MDB_ERR_DEVICE_RESET, "The device reset itself (a power dip or a fault) and was set up again"},
    {MDB_ERR_SESSION_STATE, "The cashless reader's session is not at a step that allows this; "
                            "see the session state in the reader window"},
};

} // namespace

// True means that the table has a row, not that the code is an error: MDB_OK is known as well.
bool knownCode(int32_t code) {
    for (const CodeText& t : kTexts)
        if (t.code == code)
            return true;
    return false;
}

// The pointer refers to constant storage. It must not be freed, and it outlives the call, unlike
// the one from Library::message, which the thread's next call overwrites.
const char* errorText(int32_t code) {
    for (const CodeText& t : kTexts)
        if (t.code == code)
            return t.text;
    // The number is left out here; Library::message appends it in parentheses after asking
    // knownCode.
    return "Unknown error code from the MDB library";
}

} // namespace ravlok::api
