/*
 * Declares two openers that turn a path into an owned WordPort or Transport, reporting through
 * error and detail.
 */
#pragma once

#include "link/Transport.h"
#include "link/WordPort.h"

#include <memory>
#include <string>

namespace ravlok::link {

std::unique_ptr<WordPort> openUartPort(const std::string& path, int& error, std::string& detail);
std::unique_ptr<Transport> openUsbInterface(const std::string& path, int& error,
                                            std::string& detail);

} // namespace ravlok::link
