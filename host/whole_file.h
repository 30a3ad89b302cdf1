// Reading one whole file for the page (the open dialog's choice, or the file the window was
// started with): only regular files, never more than the channel takes, nothing that blocks.
#pragma once

#include <string>

#include "host/channel.h"

namespace tsy::host {

// The envelope {"name": base name, "bytes": {"$buffer": 0}} with the file's bytes, or
// 500 {"error": "读文件失败：PATH（why）"} for anything that is no readable regular file or
// holds more than kMaxEnvelopeBytes.
ChannelAnswer readFileAnswer(const std::string& path);

}  // namespace tsy::host
