/*
 * Answers the web API's requests: each handler parses its input, computes under a lock and turns
 * the result into JSON. Parse errors become a 400 before a lock is taken. calc_lock covers the
 * calculation library and list_lock the listing library; a calculation may look up names and so
 * take list_lock while it holds calc_lock. Code that holds list_lock must therefore not ask for
 * calc_lock, or two threads could wait for each other for ever.
 */
#include "http_api.h"

#include <mutex>

#include "calc_request.h"
#include "curve_input.h"
#include "curve_output.h"
#include "data_dir.h"
#include "filter.h"
#include "http_input.h"
#include "mirror.h"
#include "optics_input.h"
#include "list_request.h"
#include "reflection_output.h"
#include "reasons.h"
#include "request.h"
#include "scan_series.h"
#include "report.h"
#include "zyt.h"
#include "zyt_call.h"

namespace zytcli {

namespace {

std::mutex calc_lock;  // libzyt: ZYT
std::mutex list_lock;  // libzyt_list: ZYT_LIST and its error file

// For a single library call. The handlers that lock for a whole computation must not come through
// here while they hold calc_lock, since one thread cannot lock a std::mutex twice.
void Calculate(ZytCall& c) {
  std::lock_guard<std::mutex> hold(calc_lock);
  Invoke(c);
}

ListResult List(const ListRequest& r) {
  std::lock_guard<std::mutex> hold(list_lock);
  return ListNames(r.file, r.xkey, r.fkey, r.ckey);
}

// The names a request's unknown code is matched against, taken while the
// calculation lock may be held (never the other way round).
std::vector<std::string> Names(const std::string& file) { return List({file, 0, 0, 0}).names; }

}  // namespace

ApiReply BadRequestReply(const std::string& what) { return {400, {{"error", what}}}; }

ApiReply ApiCalc(const std::string& body) {
  ZytCall c;
  HostInputs host;
  try {
    const nlohmann::json j = ParseBody(body);
    c = CalcRequestFromJson(j);
    host = HostInputsFromJson(j);
  } catch (const BadRequest& e) {
    return BadRequestReply(e.what());
  }
  CalcResult res;
  {
    // The material and its reflections are several library calls.
    std::lock_guard<std::mutex> hold(calc_lock);
    res = ComputeRequest(c, host, Names);
  }
  // The reason is looked up after calc_lock is released, so the listing it may need does not hold
  // up other calculations.
  if (!res.MaterialOk())
    res.reason = FailureReason(res.call, Names);
  // A failure of the request itself is an answer too: its code and lines.
  return {200, ResultJson(res)};
}

ApiReply ApiScan(const std::string& body, const std::function<bool()>& abandoned) {
  ScanRequest r;
  try {
    r = ScanRequestFromJson(ParseBody(body));
  } catch (const BadRequest& e) {
    return BadRequestReply(e.what());
  }
  ScanSeries s;
  {
    std::lock_guard<std::mutex> hold(calc_lock);
    // abandoned is passed on while calc_lock is held, so ending the scan early lets waiting
    // requests go ahead.
    s = ComputeScan(r, Names, abandoned);
  }
  if (s.abandoned)
    return {503, {{"error", "the client has gone"}}};
  nlohmann::json answer = ScanJson(s);
  answer["version"] = ZYT_VERSION_STRING;
  return {200, answer};
}

// A stack the hosts refuse before computing is malformed (400); a material
// the library refuses is an answer (200) with its code and lines.
ApiReply ApiMirror(const std::string& body) {
  try {
    const MirrorRequest req = MirrorRequestFromJson(ParseBody(body));
    MirrorResult r;
    {
      std::lock_guard<std::mutex> hold(calc_lock);
      // Runs inside the try, because input may be refused here as well as while parsing; the lock
      // is released as the exception leaves the inner block.
      r = ComputeMirror(req, kMaxScanPoints);
    }
    return {200, MirrorJson(r)};
  } catch (const BadRequest& e) {
    return BadRequestReply(e.what());
  } catch (const OpticsInputError& e) {
    return BadRequestReply(e.what());
  }
}

ApiReply ApiFilter(const std::string& body) {
  try {
    const FilterRequest req = FilterRequestFromJson(ParseBody(body));
    FilterResult r;
    {
      std::lock_guard<std::mutex> hold(calc_lock);
      r = ComputeFilter(req, kMaxScanPoints);
    }
    // A remote client learns no path of the server: the table by its name.
    for (const std::string& dir : {DatabaseDir(), ShippedDataDir() + "/"})
      for (std::size_t at; dir.size() > 1 && (at = r.table_error.find(dir)) != std::string::npos;)
        r.table_error.erase(at, dir.size());
    // The loops above cut each directory out until it is found no more. A directory text of one
    // character or none is skipped: an empty one would be found at 0 for ever, and "/" would take
    // every slash out of the message.
    return {200, FilterJson(r)};
  } catch (const BadRequest& e) {
    return BadRequestReply(e.what());
  } catch (const OpticsInputError& e) {
    return BadRequestReply(e.what());
  }
}

ApiReply ApiCurve(const std::string& body) {
  ApiCurveRequest req;
  try {
    req = CurveRequestFromJson(ParseBody(body));
  } catch (const BadRequest& e) {
    return BadRequestReply(e.what());
  }
  CurveResult res;
  {
    std::lock_guard<std::mutex> hold(calc_lock);
    res = ComputeCurveRequest(req.call, req.host, req.curve);
  }
  if (!res.calc.MaterialOk())
    res.calc.reason = FailureReason(res.calc.call, Names);
  return {200, CurveJson(res, req.curve)};
}

ApiReply ApiReflections(const std::string& body) {
  ApiReflectionsRequest req;
  try {
    req = ReflectionsRequestFromJson(ParseBody(body));
  } catch (const BadRequest& e) {
    return BadRequestReply(e.what());
  }
  ReflectionList list;
  {
    std::lock_guard<std::mutex> hold(calc_lock);
    list = ListReflections(req.call, req.host, req.limits);
  }
  if (!list.material.MaterialOk())
    list.material.reason = FailureReason(list.material.call, Names);
  return {200, ReflectionsJson(list)};
}

ApiReply ApiList(const std::multimap<std::string, std::string>& params) {
  ListRequest q;
  try {
    q = ListRequestFromQuery(params);
  } catch (const BadRequest& e) {
    return BadRequestReply(e.what());
  }
  return {200, ListJson(q.file, List(q))};
}

std::vector<std::string> CheckDatabases() {
  // Tries the listing library first; on failure its own messages come before the line with the
  // error code.
  const ListResult l = List({"wave", 0, 0, 0});
  if (l.ierr != 0) {
    std::vector<std::string> out = l.messages;
    out.push_back("listing wave.zyt failed, error code " + std::to_string(l.ierr));
    return out;
  }
  // Default inputs make a calculation that needs nothing from a client; Calculate takes the lock
  // for it.
  ZytCall c;
  ApplyMaterial(MaterialInputs{}, c);
  ApplyWave(WaveInputs{}, c);
  Calculate(c);
  if (c.ierr != 0) {
    std::vector<std::string> out = MessageBlock(c);
    out.push_back("the default request failed, error code " + std::to_string(c.ierr));
    return out;
  }
  return {};
}

}  // namespace zytcli
