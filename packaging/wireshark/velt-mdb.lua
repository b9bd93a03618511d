-- MDB (Multi-Drop Bus) for Wireshark: the capture files of velt MDB Tester.
--
-- The tester writes the same packets under two link types: LINKTYPE_MDB (300), which Wireshark
-- decodes itself from 4.2 on, and LINKTYPE_USER0 (147), which every Wireshark reads and this
-- dissector claims. Each packet is a 2-byte pseudo-header (version 0, then the event: 0xFF
-- master to peripheral, 0xFE peripheral to master, 0xFD bus reset) and the bytes on the wire.
--
-- Install: the Debian package and `cmake --install` put this file into Wireshark's system Lua
-- plugin folder; for one user copy it to ~/.local/lib/wireshark/plugins/. To try it without
-- installing: tshark -X lua_script:velt-mdb.lua -r trace.pcap
--
-- Filter fields: veltmdb.event, veltmdb.addr, veltmdb.device, veltmdb.command, veltmdb.answer,
-- veltmdb.data, veltmdb.chk, veltmdb.meaning. The texts are the tester's own (its debug window
-- shows the same words); its test suite checks that both agree.

local mdb = Proto("veltmdb", "MDB bus (velt MDB Tester)")

local EVENTS = { [0xFF] = "master to peripheral", [0xFE] = "peripheral to master",
                 [0xFD] = "bus reset" }

local f = mdb.fields
f.version = ProtoField.uint8("veltmdb.version", "Pseudo-header version")
f.event = ProtoField.uint8("veltmdb.event", "Event", base.HEX, EVENTS)
f.addr = ProtoField.uint8("veltmdb.addr", "Address", base.HEX)
f.device = ProtoField.string("veltmdb.device", "Device")
f.command = ProtoField.string("veltmdb.command", "Command")
f.answer = ProtoField.string("veltmdb.answer", "Answer")
f.data = ProtoField.bytes("veltmdb.data", "Data")
f.chk = ProtoField.uint8("veltmdb.chk", "Checksum", base.HEX)
f.chk_bad = ProtoField.bool("veltmdb.chk_bad", "Checksum wrong")
f.meaning = ProtoField.string("veltmdb.meaning", "Meaning")

local function hi(b, bits) return math.floor(b / 2 ^ bits) end
local function band(a, m) return bit32.band(a, m) end

-- Device kinds by the address byte's upper five bits: name, command names by offset, EXPANSION
-- sub-commands, and the POLL reply decoder.
local DEVICES = {}

local function hex2(v) return string.format("0x%02X", v) end

local function device_name(addr)
    local d = DEVICES[band(addr, 0xF8)]
    return d and d.name or ("device " .. hex2(band(addr, 0xF8)))
end

local function command_name(bytes)
    if #bytes == 0 then return "empty request" end
    local addr = bytes[1]
    local d = DEVICES[band(addr, 0xF8)]
    local offset = band(addr, 0x07)
    local name = device_name(addr) .. " "
    local cmd = d and d.commands[offset + 1] or nil
    if not cmd or cmd == "" then return name .. "command " .. offset end
    name = name .. cmd
    local subs = offset == 7 and d.expansion or (d.subcommands and d.subcommands[offset])
    if subs and #bytes > 1 then
        local sub = subs[bytes[2]]
        if sub then return name .. " " .. sub end
        name = name .. " " .. hex2(bytes[2])
    end
    return name
end

-- Change giver (0x08) --------------------------------------------------------------------------

local CHANGER_STATUS = {
    [0x01] = "escrow request", [0x02] = "payout busy", [0x03] = "no credit",
    [0x04] = "defective tube sensor", [0x05] = "double arrival", [0x06] = "acceptor unplugged",
    [0x07] = "tube jam", [0x08] = "ROM checksum error", [0x09] = "coin routing error",
    [0x0A] = "changer busy", [0x0B] = "just reset", [0x0C] = "coin jam",
    [0x0D] = "possible credited coin removal",
}

local function changer_poll(r)
    local out, i = {}, 1
    while i <= #r do
        local b = r[i]
        local two = band(b, 0x80) ~= 0 or band(b, 0xC0) == 0x40
        if two then
            if i + 1 > #r then
                out[#out + 1] = "unreadable byte " .. hex2(b) .. ", rest dropped"
                break
            end
            local coin = "coin " .. band(b, 0x0F)
            local tube = " (" .. r[i + 1] .. " in it)"
            if band(b, 0x80) ~= 0 then
                out[#out + 1] = band(hi(b, 4), 0x07) .. " x " .. coin .. " paid out by hand" .. tube
            else
                local routing = band(hi(b, 4), 0x03)
                if routing == 0 then out[#out + 1] = coin .. " to the cash box"
                elseif routing == 1 then out[#out + 1] = coin .. " to its tube" .. tube
                elseif routing == 3 then out[#out + 1] = coin .. " returned"
                else out[#out + 1] = coin .. " with routing 10, which MDB does not use" end
            end
            i = i + 2
        elseif band(b, 0xE0) == 0x20 then
            local n = band(b, 0x1F)
            out[#out + 1] = n .. (n == 1 and " slug" or " slugs")
            i = i + 1
        elseif band(b, 0xF0) == 0x00 then
            out[#out + 1] = CHANGER_STATUS[b] or
                            ("status code MDB does not define (" .. hex2(b) .. ")")
            i = i + 1
        else
            out[#out + 1] = "unreadable byte " .. hex2(b) .. ", rest dropped"
            break
        end
    end
    return table.concat(out, ", ")
end

local function type_list(bits)
    local out = {}
    for t = 0, 15 do
        if band(hi(bits, t), 1) == 1 then out[#out + 1] = tostring(t) end
    end
    return #out == 0 and "none" or table.concat(out, ", ")
end

local function counts_by_type(r, from)
    local out = {}
    for t = 0, 15 do
        local n = r[from + t]
        if n and n ~= 0 then out[#out + 1] = t .. ": " .. n end
    end
    return #out == 0 and "none" or table.concat(out, ", ")
end

-- Text fields as the tester shows them: up to the first NUL, other unreadable bytes as '?',
-- without trailing blanks.
local function printable(r, from, len)
    local out = {}
    for k = from, from + len - 1 do
        local b = r[k]
        if b == 0 then break end
        out[#out + 1] = (b >= 0x20 and b < 0x7F) and string.char(b) or "?"
    end
    return (table.concat(out):gsub(" +$", ""))
end

local function bcd_version(high, low) return string.format("%X.%02X", high, low) end

local function word16(r, at) return r[at] * 256 + r[at + 1] end

local function credits(r, from)
    local out = {}
    for t = 0, 15 do
        local n = r[from + t]
        if n and n ~= 0 then out[#out + 1] = t .. ": " .. n end
    end
    return #out == 0 and "none" or table.concat(out, ", ")
end

local function too_short(r) return "SETUP too short (" .. #r .. " bytes)" end

local function changer_reply(q, r)
    local offset = band(q[1], 0x07)
    if offset == 3 then return changer_poll(r) end
    if offset == 1 then
        if #r < 7 then return too_short(r) end
        return "level " .. r[1] .. ", country " .. string.format("%04X", word16(r, 2)) ..
               ", scaling " .. r[4] .. ", " .. r[5] .. " decimals, tubes for " ..
               type_list(word16(r, 6)) .. ", credits " .. credits(r, 8)
    end
    if offset == 7 and #q >= 2 then
        if q[2] == 0x00 and #r >= 29 then
            return printable(r, 1, 3) .. ", serial " .. printable(r, 4, 12) .. ", model " ..
                   printable(r, 16, 12) .. ", version " .. bcd_version(r[28], r[29])
        end
        if q[2] == 0x03 then return "paid out " .. counts_by_type(r, 1) end
        if q[2] == 0x04 then return r[1] .. " x scaling paid so far" end
    end
    if offset == 2 and #r >= 2 then
        local full = r[1] * 256 + r[2]
        return "coins in tubes " .. counts_by_type(r, 3) .. "; full " ..
               (full ~= 0 and type_list(full) or "none")
    end
    return nil
end

DEVICES[0x08] = {
    name = "changer",
    commands = { "RESET", "SETUP", "TUBE STATUS", "POLL", "COIN TYPE", "DISPENSE", "", "EXPANSION" },
    expansion = { [0x00] = "IDENTIFICATION", [0x01] = "FEATURE ENABLE", [0x02] = "PAYOUT",
                  [0x03] = "PAYOUT STATUS", [0x04] = "PAYOUT VALUE POLL",
                  [0x05] = "DIAGNOSTIC STATUS", [0x06] = "MANUAL FILL REPORT",
                  [0x07] = "MANUAL PAYOUT REPORT", [0x10] = "DISPLAY TEXT",
                  [0x11] = "DISPLAY SIZE" },
    reply = changer_reply,
}

-- Bill validator (0x30) -----------------------------------------------------------------------

local BILL_ROUTES = { [0] = "stacked", "to escrow", "returned", "to the recycler",
                      "rejected (disabled)", "to the recycler by manual fill",
                      "dispensed by hand", "from the recycler to the cash box" }
local BILL_STATUS = {
    [0x01] = "defective motor", [0x02] = "sensor problem", [0x03] = "validator busy",
    [0x04] = "ROM checksum error", [0x05] = "validator jammed", [0x06] = "just reset",
    [0x07] = "bill removed", [0x08] = "cash box out of position", [0x09] = "validator disabled",
    [0x0A] = "invalid escrow request", [0x0B] = "bill rejected (not recognised)",
    [0x0C] = "possible credited bill removal",
}

local function bill_poll(r)
    local out = {}
    for _, b in ipairs(r) do
        if band(b, 0x80) ~= 0 then
            out[#out + 1] = "bill " .. band(b, 0x0F) .. " " .. BILL_ROUTES[band(hi(b, 4), 0x07)]
        elseif BILL_STATUS[b] then
            out[#out + 1] = BILL_STATUS[b]
        elseif band(b, 0xE0) == 0x40 then
            out[#out + 1] = band(b, 0x1F) .. " insertions while disabled"
        elseif band(b, 0xE0) == 0x20 then
            out[#out + 1] = "recycler status (" .. hex2(b) .. ")"
        else
            out[#out + 1] = "status code MDB does not define (" .. hex2(b) .. ")"
        end
    end
    return table.concat(out, ", ")
end

DEVICES[0x30] = {
    name = "bill validator",
    commands = { "RESET", "SETUP", "SECURITY", "POLL", "BILL TYPE", "ESCROW", "STACKER",
                 "EXPANSION" },
    expansion = { [0x00] = "IDENTIFICATION", [0x01] = "FEATURE ENABLE",
                  [0x02] = "IDENTIFICATION WITH OPTIONS" },
    reply = function(q, r)
        local offset = band(q[1], 0x07)
        if offset == 3 then return bill_poll(r) end
        if offset == 1 then
            if #r < 11 then return too_short(r) end
            return "level " .. r[1] .. ", country " .. string.format("%04X", word16(r, 2)) ..
                   ", scaling " .. word16(r, 4) .. ", " .. r[6] .. " decimals, stacker " ..
                   word16(r, 7) .. ", escrow " .. (r[11] ~= 0 and "yes" or "no") ..
                   ", credits " .. credits(r, 12)
        end
        if offset == 7 and #q >= 2 and (q[2] == 0x00 or q[2] == 0x02) and #r >= 29 then
            return printable(r, 1, 3) .. ", serial " .. printable(r, 4, 12) .. ", model " ..
                   printable(r, 16, 12) .. ", version " .. bcd_version(r[28], r[29])
        end
        if offset == 6 and #r >= 2 then
            local n = band(r[1], 0x7F) * 256 + r[2]
            return n .. " bills in the stacker" .. (band(r[1], 0x80) ~= 0 and ", full" or "")
        end
        return nil
    end,
}

-- Coin validator (0x78) -----------------------------------------------------------------------

-- mask, value, length (0: unknown), text, what follows the text: first match wins.
local TEVO_RULES = {
    { 0xF0, 0x40, 2, "coin accepted to the cash box", "slot" },
    { 0xF0, 0x50, 2, "coin accepted to its slot", "slot" },
    { 0xF0, 0x60, 2, "coin with routing 10, which is not used" },
    { 0xF0, 0x70, 2, "coin returned", "reason" },
    { 0x80, 0x80, 2, "manual dispense, which a validator lacks" },
    { 0xE0, 0x20, 1, "coins not recognised", "count" },
    { 0xFF, 0x10, 2, "unknown coin returned", "reason only" },
    { 0xF0, 0x10, 0, "a reserved event whose length is not known" },
    { 0xFF, 0x0B, 1, "just reset" },
    { 0xFF, 0x03, 1, "no credit" },
    { 0xFF, 0x05, 1, "double arrival" },
    { 0xFF, 0x06, 1, "acceptor unplugged" },
    { 0xFF, 0x08, 1, "ROM checksum error" },
    { 0xFF, 0x09, 1, "coin routing error" },
    { 0xFF, 0x0A, 1, "validator busy" },
    { 0xFF, 0x0C, 1, "coin jam" },
    { 0xFF, 0x0D, 1, "possible credited coin removal" },
    { 0xF0, 0x00, 1, "status code without a meaning here" },
}

local function tevo_poll(r)
    local out, i = {}, 1
    while i <= #r do
        local b = r[i]
        local rule
        for _, x in ipairs(TEVO_RULES) do
            if band(b, x[1]) == x[2] then rule = x; break end
        end
        if rule[3] == 0 then out[#out + 1] = rule[4]; break end
        if rule[3] == 2 and i + 1 > #r then
            out[#out + 1] = "a two-byte event without its second byte"
            break
        end
        local text = rule[4]
        local second = rule[3] == 2 and r[i + 1] or 0
        if rule[5] == "slot" then
            text = text .. " (coin " .. band(b, 0x0F) .. ", slot " .. second .. ")"
        elseif rule[5] == "reason" then
            text = text .. " (coin " .. band(b, 0x0F) .. ", reason " .. second .. ")"
        elseif rule[5] == "reason only" then
            text = text .. " (reason " .. second .. ")"
        elseif rule[5] == "count" then
            text = text .. " (" .. band(b, 0x1F) .. ")"
        end
        out[#out + 1] = text
        i = i + rule[3]
    end
    return table.concat(out, ", ")
end

DEVICES[0x78] = {
    name = "coin validator",
    commands = { "RESET", "SETUP", "", "POLL", "COIN TYPE", "", "", "EXPANSION" },
    expansion = { [0x10] = "IDENTIFICATION", [0x11] = "CUSTOMER CODE", [0x12] = "READ SETTINGS",
                  [0x13] = "WRITE SETTINGS", [0x14] = "COMMIT SETTINGS" },
    reply = function(q, r)
        local offset = band(q[1], 0x07)
        if offset == 3 then return tevo_poll(r) end
        if offset == 1 then
            if #r < 7 then return too_short(r) end
            return "level " .. r[1] .. ", country " .. string.format("%04X", word16(r, 2)) ..
                   ", scaling " .. r[4] .. ", " .. r[5] .. " decimals, " .. r[6] ..
                   " slots, cash box slot " .. r[7] .. ", credits " .. credits(r, 8)
        end
        if offset == 7 and #q >= 2 and q[2] == 0x10 and #r >= 31 then
            return printable(r, 1, 3) .. ", " .. printable(r, 4, 13) .. ", model " ..
                   printable(r, 17, 13) .. ", version " .. bcd_version(r[30], r[31])
        end
        return nil
    end,
}

-- Cashless readers (0x10, 0x60) -------------------------------------------------------------

-- Reader messages by code: length at level 1, at levels 2 and 3, and how the length is found
-- ("fixed", "display", "user file", "rest"). Every reply of a reader is made of them.
local READER_MESSAGES = {
    [0x00] = { 1, 1, "fixed" }, [0x01] = { 8, 8, "fixed" }, [0x02] = { 2, 2, "display" },
    [0x03] = { 3, 10, "fixed" }, [0x04] = { 1, 1, "fixed" }, [0x05] = { 3, 3, "fixed" },
    [0x06] = { 1, 1, "fixed" }, [0x07] = { 1, 1, "fixed" }, [0x08] = { 1, 1, "fixed" },
    [0x09] = { 30, 30, "fixed" }, [0x0A] = { 2, 2, "fixed" }, [0x0B] = { 1, 2, "fixed" },
    [0x0D] = { 1, 1, "fixed" }, [0x0E] = { 1, 1, "fixed" }, [0x0F] = { 3, 3, "fixed" },
    [0x10] = { 3, 3, "user file" }, [0x11] = { 1, 1, "fixed" }, [0x12] = { 2, 2, "fixed" },
    [0x13] = { 1, 1, "fixed" }, [0x1B] = { 6, 6, "fixed" }, [0x1C] = { 4, 4, "fixed" },
    [0x1D] = { 3, 3, "rest" }, [0x1E] = { 3, 3, "fixed" }, [0x1F] = { 6, 6, "fixed" },
    [0xFF] = { 1, 1, "rest" },
}

local function scaled(v)
    if v == 0xFFFF then return "not known" end
    return v .. " x scale"
end

local function reader_options(o)
    local out = {}
    local names = { [0x01] = "refunds", [0x02] = "multivend", [0x04] = "own display",
                    [0x08] = "cash sale" }
    for _, bit in ipairs({ 0x01, 0x02, 0x04, 0x08 }) do
        if band(o, bit) ~= 0 then out[#out + 1] = names[bit] end
    end
    return #out == 0 and "none" or table.concat(out, ", ")
end

-- The length of the message at r[i], 0 when it cannot be told.
local function reader_length(r, i, level)
    local rule = READER_MESSAGES[r[i]]
    if not rule then return 0 end
    local rest = #r - i + 1
    if rule[3] == "rest" then return rest >= rule[1] and rest or 0 end
    if rule[3] == "display" then return 2 end
    if rule[3] == "user file" then return rest >= 3 and 3 + r[i + 2] or 0 end
    local n = level >= 2 and rule[2] or rule[1]
    if r[i] == 0x09 and level >= 3 then n = n + 4 end
    if rest < n and rest == rule[1] then n = rule[1] end
    if rest < n and r[i] == 0x09 and rest == rule[2] then n = rule[2] end
    return n
end

local function reader_message(m)
    local c = m[1]
    if c == 0x00 then return "just reset" end
    if c == 0x01 then
        return "reader config: level " .. m[2] .. ", country " ..
               string.format("%04X", word16(m, 3)) .. ", scale " .. m[5] .. ", " .. m[6] ..
               " decimals, response " .. m[7] .. " s, options " .. reader_options(m[8])
    end
    if c == 0x02 then return "display request" end
    if c == 0x03 then return "begin session, funds " .. scaled(word16(m, 2)) end
    if c == 0x04 then return "session cancel request" end
    if c == 0x05 then return "vend approved, " .. scaled(word16(m, 2)) end
    if c == 0x06 then return "vend denied" end
    if c == 0x07 then return "end session" end
    if c == 0x08 then return "cancelled" end
    if c == 0x09 then
        return "peripheral ID: " .. printable(m, 2, 3) .. ", serial " .. printable(m, 5, 12) ..
               ", model " .. printable(m, 17, 12) .. ", version " .. bcd_version(m[29], m[30])
    end
    if c == 0x0A then return "malfunction, error " .. hex2(m[2]) end
    if c == 0x0B then return "command out of sequence" end
    if c == 0x0D then return "revalue approved" end
    if c == 0x0E then return "revalue denied" end
    if c == 0x0F then return "revalue limit " .. scaled(word16(m, 2)) end
    if c == 0x10 then return "user file data" end
    if c == 0x11 then return "time/date request" end
    if c == 0x12 then return "data entry request" end
    if c == 0x13 then return "data entry cancel" end
    if c == 0xFF then return "diagnostics response" end
    return "file transport"
end

-- A reply split into its messages at a level; nil for the first message that cannot be placed.
local function reader_split(r, level)
    local out, i, whole = {}, 1, true
    while i <= #r do
        local n = reader_length(r, i, level)
        if n == 0 or i + n - 1 > #r then
            out[#out + 1] = "unknown message " .. hex2(r[i]) .. ", rest dropped"
            whole = false
            break
        end
        local m = {}
        for k = i, i + n - 1 do m[#m + 1] = r[k] end
        out[#out + 1] = reader_message(m)
        i = i + n
    end
    return out, whole
end

local function reader_reply(q, r)
    local out, whole
    for level = 3, 1, -1 do
        out, whole = reader_split(r, level)
        if whole then break end
    end
    return table.concat(out, "; ")
end

local function reader_request(q)
    if #q < 2 then return nil end
    local offset, sub = band(q[1], 0x07), q[2]
    if offset == 1 and sub == 0x00 and #q >= 5 then
        local display = (q[4] ~= 0 and q[5] ~= 0) and (", display " .. q[4] .. " x " .. q[5])
                        or ", no display"
        return "master level " .. q[3] .. display
    end
    if offset == 1 and sub == 0x01 and #q >= 6 then
        return "prices from " .. scaled(word16(q, 5)) .. " to " .. scaled(word16(q, 3))
    end
    if offset == 3 and (sub == 0x00 or sub == 0x05 or sub == 0x06) and #q >= 6 then
        return "price " .. scaled(word16(q, 3)) .. ", item " .. word16(q, 5)
    end
    if offset == 3 and sub == 0x02 and #q >= 4 then return "item " .. word16(q, 3) end
    if offset == 5 and sub == 0x00 and #q >= 4 then return "amount " .. scaled(word16(q, 3)) end
    if offset == 7 and sub == 0x04 and #q >= 6 then
        return "options " .. string.format("%02X%02X%02X%02X", q[3], q[4], q[5], q[6])
    end
    return nil
end

for _, reader in ipairs({ { 0x10, "cashless reader" }, { 0x60, "cashless reader 2" } }) do
    DEVICES[reader[1]] = {
        name = reader[2],
        commands = { "RESET", "SETUP", "POLL", "VEND", "READER", "REVALUE", "", "EXPANSION" },
        expansion = { [0x00] = "REQUEST ID", [0x03] = "WRITE TIME/DATE",
                      [0x04] = "OPTION ENABLE", [0xFF] = "DIAGNOSTICS" },
        subcommands = {
            [1] = { [0x00] = "CONFIG DATA", [0x01] = "MAX/MIN PRICES" },
            [3] = { [0x00] = "REQUEST", [0x01] = "CANCEL", [0x02] = "SUCCESS", [0x03] = "FAILURE",
                    [0x04] = "SESSION COMPLETE", [0x05] = "CASH SALE",
                    [0x06] = "NEGATIVE REQUEST" },
            [4] = { [0x00] = "DISABLE", [0x01] = "ENABLE", [0x02] = "CANCEL",
                    [0x03] = "DATA ENTRY RESPONSE" },
            [5] = { [0x00] = "REQUEST", [0x01] = "LIMIT REQUEST" },
        },
        request = reader_request,
        reply = reader_reply,
    }
end

-- The dissector -------------------------------------------------------------------------------

-- The request each reply answers, by frame number, so that a second pass (or a click in the
-- packet list) finds the same one.
local last_request = nil
local request_of = {}

function mdb.init()
    last_request = nil
    request_of = {}
end

local function bytes_of(tvb, from, len)
    local out = {}
    for k = 0, len - 1 do out[#out + 1] = tvb(from + k, 1):uint() end
    return out
end

local function checksum(bytes, n)
    local sum = 0
    for k = 1, n do sum = (sum + bytes[k]) % 256 end
    return sum
end

function mdb.dissector(tvb, pinfo, tree)
    if tvb:len() < 2 then return 0 end
    pinfo.cols.protocol = "MDB"
    local t = tree:add(mdb, tvb(), "MDB")
    t:add(f.version, tvb(0, 1))
    t:add(f.event, tvb(1, 1))
    local event = tvb(1, 1):uint()
    local n = tvb:len() - 2
    local b = bytes_of(tvb, 2, n)

    if event == 0xFD then
        pinfo.cols.info = "bus reset"
        if not pinfo.visited then last_request = nil end
        return tvb:len()
    end

    if event == 0xFF then
        if n == 1 then
            local answers = { [0x00] = "ACK", [0xAA] = "RET", [0xFF] = "NAK" }
            local answer = answers[b[1]] or hex2(b[1])
            t:add(f.answer, tvb(2, 1), answer)
            pinfo.cols.info = "master " .. answer
            return tvb:len()
        end
        if n < 2 then return tvb:len() end
        local request = {}
        for k = 1, n - 1 do request[k] = b[k] end
        local name = command_name(request)
        t:add(f.addr, tvb(2, 1), band(b[1], 0xF8))
        t:add(f.device, tvb(2, 1), device_name(b[1]))
        t:add(f.command, tvb(2, 1), name)
        if n > 2 then t:add(f.data, tvb(3, n - 2)) end
        t:add(f.chk, tvb(2 + n - 1, 1))
        if checksum(b, n - 1) ~= b[n] then t:add(f.chk_bad, tvb(2 + n - 1, 1), true) end
        local d = DEVICES[band(b[1], 0xF8)]
        local meaning = d and d.request and checksum(b, n - 1) == b[n] and d.request(request) or nil
        if meaning and meaning ~= "" then
            t:add(f.meaning, tvb(2, n - 1), meaning)
            name = name .. ": " .. meaning
        end
        pinfo.cols.info = name
        if not pinfo.visited then last_request = request end
        return tvb:len()
    end

    if event ~= 0xFE then return tvb:len() end
    if not pinfo.visited then request_of[pinfo.number] = last_request end
    local request = request_of[pinfo.number]
    if request then
        t:add(f.addr, tvb(2, 0), band(request[1], 0xF8))
        t:add(f.device, tvb(2, 0), device_name(request[1]))
        t:add(f.command, tvb(2, 0), command_name(request))
    end
    if n == 1 then
        -- The mode bit is not in the file: a lone 00 is the peripheral's ACK, FF its NAK.
        local answer = b[1] == 0x00 and "ACK" or (b[1] == 0xFF and "NAK" or hex2(b[1]))
        t:add(f.answer, tvb(2, 1), answer)
        pinfo.cols.info = (request and command_name(request) .. ": " or "") .. answer
        return tvb:len()
    end
    if n == 0 then return tvb:len() end
    t:add(f.data, tvb(2, n - 1))
    t:add(f.chk, tvb(2 + n - 1, 1))
    local bad = checksum(b, n - 1) ~= b[n]
    if bad then t:add(f.chk_bad, tvb(2 + n - 1, 1), true) end
    local info = (request and command_name(request) .. ": " or "") .. "data"
    if request and not bad then
        local d = DEVICES[band(request[1], 0xF8)]
        local data = {}
        for k = 1, n - 1 do data[k] = b[k] end
        local meaning = d and d.reply(request, data) or nil
        if meaning and meaning ~= "" then
            t:add(f.meaning, tvb(2, n - 1), meaning)
            info = info .. ": " .. meaning
        end
    end
    pinfo.cols.info = info
    return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap_encaps.USER0, mdb)
