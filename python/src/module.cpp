// The extension module zuresample._zuresample: converter streams over numpy arrays. The
// Python side (zuresample/__init__.py) checks and names the arguments; this side takes
// arrays already shaped frames x channels in one of the package's sample types and does
// its work with the interpreter's lock released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <string>
#include <vector>

#include "samples.hpp"
#include "stream.hpp"

namespace py = pybind11;
using zupy::Kind;

namespace {

Kind kind_of(int kind) {
    if (kind < 0 || kind > 2) throw py::value_error("unknown sample kind " + std::to_string(kind));
    return static_cast<Kind>(kind);
}

// A frames x channels array of the given kind as a view (the caller keeps it alive).
zupy::View view_of(const py::array &x, Kind kind) {
    if (x.ndim() != 2) throw py::value_error("expected a frames x channels array");
    if (static_cast<std::size_t>(x.itemsize()) != zupy::item_size(kind)) {
        throw py::type_error("the array's samples do not match the converter's sample type");
    }
    return zupy::View{static_cast<const char *>(x.data()), x.shape(0), x.shape(1), x.strides(0),
                      x.strides(1), kind};
}

template <typename Out>
py::array frames_array(const std::vector<Out> &samples, int channels) {
    const auto frames = static_cast<py::ssize_t>(samples.size() / static_cast<std::size_t>(channels));
    py::array_t<Out> a({frames, static_cast<py::ssize_t>(channels)});
    if (!samples.empty()) std::memcpy(a.mutable_data(), samples.data(), samples.size() * sizeof(Out));
    return a;
}

// A setup the library takes; ValueError with the library's words otherwise (a rate it
// lacks, or one the quality cannot convert).
zupy::Setup setup_of(int in_rate, int out_rate, int in_channels, int out_channels, int quality,
                     uint32_t select_mask, int kind) {
    const zupy::Setup s{in_rate, out_rate, in_channels, out_channels, quality, select_mask, kind_of(kind)};
    const std::string problem = zupy::problem_with(s);
    if (!problem.empty()) throw py::value_error(problem);
    return s;
}

// A stream shared with Python. Calls from several threads on one object take turns: the
// mutex is taken only with the interpreter's lock released, so neither lock waits on the
// other.
class PyStream {
public:
    explicit PyStream(const zupy::Setup &s) : stream_(s) {}

    py::array process(const py::array &x) {
        const zupy::View v = view_of(x, stream_.setup().kind);
        return zupy::with_output_type(v.kind, [&](auto sample) {
            auto &out = buffer(sample);
            std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
            {
                py::gil_scoped_release nogil;
                lock.lock();
                out.clear();
                stream_.process(v, out);
            }
            return frames_array(out, stream_.output_channels());
        });
    }

    py::array flush() {
        return zupy::with_output_type(stream_.setup().kind, [&](auto sample) {
            auto &out = buffer(sample);
            std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
            {
                py::gil_scoped_release nogil;
                lock.lock();
                out.clear();
                stream_.flush(out);
            }
            return frames_array(out, stream_.output_channels());
        });
    }

    void reset() {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(mutex_);
        stream_.reset();
    }

    int64_t delay() const { return stream_.delay_frames(); }
    int output_channels() const { return stream_.output_channels(); }
    int64_t output_frames(int64_t input_frames) const { return stream_.output_frames_for(input_frames); }

private:
    zupy::Stream stream_;
    std::mutex mutex_;
    // The last call's output, kept for its capacity: one of them, of the output's type.
    std::vector<int16_t> out16_;
    std::vector<int32_t> out32_;
    std::vector<float> out_float_;
    std::vector<int16_t> &buffer(int16_t) { return out16_; }
    std::vector<int32_t> &buffer(int32_t) { return out32_; }
    std::vector<float> &buffer(float) { return out_float_; }
};

py::array convert(const py::array &x, int in_rate, int out_rate, int in_channels, int out_channels, int quality,
                  uint32_t select_mask, int kind) {
    zupy::Stream stream(setup_of(in_rate, out_rate, in_channels, out_channels, quality, select_mask, kind));
    const zupy::View v = view_of(x, stream.setup().kind);
    const int channels = stream.output_channels();
    const int64_t frames = stream.output_frames_for(v.frames);
    return zupy::with_output_type(v.kind, [&](auto sample) {
        using Out = decltype(sample);
        py::array_t<Out> out({static_cast<py::ssize_t>(frames), static_cast<py::ssize_t>(channels)});
        int64_t written = 0;
        {
            py::gil_scoped_release nogil;
            written = stream.convert_all(v, out.mutable_data(), static_cast<std::size_t>(frames * channels));
        }
        if (written != frames) {
            throw std::runtime_error("the converter gave " + std::to_string(written) + " frames instead of " +
                                     std::to_string(frames));
        }
        return py::array(std::move(out));
    });
}

void check(int in_rate, int out_rate, int in_channels, int out_channels, int quality, uint32_t select_mask,
           int kind) {
    setup_of(in_rate, out_rate, in_channels, out_channels, quality, select_mask, kind);
}

bool quality_available(int quality) {
    zu::ResamplerConfig c;
    c.quality = quality;
    return !zu::Resampler::validate(c);
}

// Configuration errors are the caller's values: ValueError; a sample type that does not
// fit: TypeError; anything else the library reports: RuntimeError.
void translate(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (const zu::ResampleError &e) {
        switch (static_cast<zu::errc>(e.code().value())) {
        case zu::errc::unsupported_rate:
        case zu::errc::bad_channel_count:
        case zu::errc::bad_quality:
        case zu::errc::bad_sample_width:
        case zu::errc::bad_select_mask:
        case zu::errc::invalid_argument:
            PyErr_SetString(PyExc_ValueError, e.what());
            return;
        case zu::errc::wrong_sample_type:
            PyErr_SetString(PyExc_TypeError, e.what());
            return;
        default:
            PyErr_SetString(PyExc_RuntimeError, e.what());
            return;
        }
    }
}

}  // namespace

PYBIND11_MODULE(_zuresample, m) {
    m.doc() = "zuResample converter streams over numpy arrays (use the zuresample package)";
    py::register_exception_translator(&translate);

    py::class_<PyStream>(m, "Stream")
        .def(py::init([](int in_rate, int out_rate, int in_channels, int out_channels, int quality,
                         uint32_t select_mask, int kind) {
                 return new PyStream(setup_of(in_rate, out_rate, in_channels, out_channels, quality, select_mask,
                                              kind));
             }),
             py::arg("in_rate"), py::arg("out_rate"), py::arg("in_channels"), py::arg("out_channels"),
             py::arg("quality"), py::arg("select_mask"), py::arg("kind"))
        .def("process", &PyStream::process, py::arg("x"))
        .def("flush", &PyStream::flush)
        .def("reset", &PyStream::reset)
        .def_property_readonly("delay", &PyStream::delay)
        .def_property_readonly("output_channels", &PyStream::output_channels)
        .def("output_frames", &PyStream::output_frames, py::arg("input_frames"));

    m.def("convert", &convert, py::arg("x"), py::arg("in_rate"), py::arg("out_rate"), py::arg("in_channels"),
          py::arg("out_channels"), py::arg("quality"), py::arg("select_mask"), py::arg("kind"));
    m.def("check", &check, py::arg("in_rate"), py::arg("out_rate"), py::arg("in_channels"),
          py::arg("out_channels"), py::arg("quality"), py::arg("select_mask"), py::arg("kind"));
    m.def("quality_available", &quality_available, py::arg("quality"));
    m.def("supported_rates", &zu::supported_rates);
    m.def(
        "output_dtype",
        [](int kind) { return zupy::with_output_type(kind_of(kind), [](auto sample) { return py::dtype::of<decltype(sample)>(); }); },
        py::arg("kind"));
}
