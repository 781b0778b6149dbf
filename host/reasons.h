// A one-line plain reason for the library's common failures, shown before
// its own message lines, which stay as they are.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "zyt_call.h"

namespace zytcli {

// The names a database file holds ("coord", "atom", "wave"); empty when
// they cannot be listed.
using NameSource = std::function<std::vector<std::string>(const std::string& file)>;

// The reason of a failed request, or "" when the failure is not one of the
// common ones: unknown material (with the close names of coord.zyt and the
// atom list), unknown line (close names of wave.zyt), formula without density,
// and any failure the library gave no message lines for.
std::string FailureReason(const ZytCall& failed, const NameSource& names);

// A plain reason for a failure that came back without message lines.
std::string NoMessageReason(int ierr);

// Up to five names close to `asked`, closest first. Case is ignored, and
// with `drop_dash` so are dashes ("cu-ka1" and "CuKa1" find "Cu-Ka1").
std::vector<std::string> CloseNames(const std::string& asked, const std::vector<std::string>& names, bool drop_dash);

}  // namespace zytcli
