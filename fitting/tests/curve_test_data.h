// Readers for the point sets of the curve tests (.ds: the point count, then one point per
// line, every column kept) and the result blocks of their reports; the rest is shared.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit_test_support.h"

namespace curve_test {

using namespace fit_test;

// The rows of a point set; every row keeps all its columns.
inline std::vector<std::vector<double>> read_ds(const std::string& relative) {
    std::ifstream in(data_path(relative));
    if (!in) throw std::runtime_error("cannot open " + data_path(relative));
    std::string line;
    std::getline(in, line);
    const int count = std::stoi(line);
    std::vector<std::vector<double>> rows;
    while (static_cast<int>(rows.size()) < count && std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<double> row;
        double value;
        while (ls >> value) row.push_back(value);
        rows.push_back(row);
    }
    if (static_cast<int>(rows.size()) != count)
        throw std::runtime_error("short point set " + relative);
    return rows;
}

// An n x columns.size() points matrix from the chosen columns (0-based) of the rows.
inline Mat to_points(const std::vector<std::vector<double>>& rows, std::vector<int> columns) {
    Mat m(static_cast<linalg::Index>(rows.size()), static_cast<linalg::Index>(columns.size()));
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (std::size_t j = 0; j < columns.size(); ++j)
            m(static_cast<linalg::Index>(k + 1), static_cast<linalg::Index>(j + 1)) =
                rows[k][static_cast<std::size_t>(columns[j])];
    return m;
}

// The parameter values of the result block that starts at `from` in a report: the first
// number of each of the u lines after the "(Numbers smaller ...)" line.
inline std::vector<double> reported_parameters(const std::string& report, int u,
                                               std::size_t from = 0) {
    const std::string marker = "will be displayed as \"0\")\n";
    std::size_t pos = report.find(marker, from);
    if (pos == std::string::npos) return {};
    std::istringstream in(report.substr(pos + marker.size()));
    std::vector<double> values;
    std::string line;
    while (static_cast<int>(values.size()) < u && std::getline(in, line)) {
        std::istringstream ls(line);
        double value;
        if (ls >> value) values.push_back(value);
    }
    return values;
}

}  // namespace curve_test
