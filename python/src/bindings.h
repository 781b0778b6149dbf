// What the binding files of zyt._zyt share: the argument readers and the
// result converters of module.cpp.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc_request.h"
#include "zyt_call.h"

namespace zytpy {

// The material's request and the energy asked for (ValueError for bad arguments).
zytcli::ZytCall CallOf(pybind11::object code, pybind11::object hkl, pybind11::object line, pybind11::object wave,
                       pybind11::object energy, double rho, pybind11::object lattice, int symmetry, double poisson,
                       pybind11::object elem, pybind11::object atoms, pybind11::object occup,
                       zytcli::HostInputs& host);
pybind11::object PythonOf(const nlohmann::json& j);
pybind11::list LinesOf(const std::vector<std::string>& lines);
std::vector<std::string> NamesOf(const std::string& file);

// Registers curve and reflections.
void AddCurveBindings(pybind11::module_& m);

}  // namespace zytpy
