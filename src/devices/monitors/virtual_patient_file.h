// The virtual patient file: a small text file of key=value lines that describes a simulated
// patient (VirtualPatient). Every key is optional; what the file leaves out keeps the value the
// caller passes in (normally VirtualPatient::Default of the session's patient). Blank lines and
// lines starting with '#' are ignored; blanks around keys and values do not count.
//
//   patient=resistant   a named patient (virtual_patient_library.h) that the other keys change
//   drug=Propofol       catalogue drug: its index 0..18 or its name (any case)
//   set=8               parameter set index of the drug
//   weight=70           kg, 1..300
//   height=170          cm, whole number 30..250
//   age=40              years, whole number 0..120
//   gender=female       male, female, m, f
//   heartfailure=no     yes, no, 1, 0
//   v1factor=1.2        the body's central volume over the set's for the covariates, 0.01..100;
//                       v2factor, v3factor, clfactor, q2factor, q3factor likewise for the
//                       peripheral volumes, the clearance and the inter-compartmental ones
//   c0=5.2              BIS Hill curve: concentration of half effect, above 0, at most 1000
//   gamma=1.5           steepness (below c0), above 0, at most 20
//   gamma2=1.9          steepness from c0 on, 0..20 (0: gamma throughout)
//   e0=93               BIS without drug, above 0, at most 100
//   emax=93             largest BIS decrease, above 0, at most e0
//   ke0=0.26            effect-site equilibration, 1/min, 0.01..100     (not with peak)
//   peak=1.6            time to peak effect after a bolus, min, 0.1..20 (not with ke0)
//   noise=8             standard deviation of the raw BIS noise, 0..40
//   smoothing=15        the monitor's smoothing window, whole seconds 1..60
//   map=93              mean arterial pressure without drug, mmHg 30..200
//   pulse=45            pulse pressure, mmHg 10..120
//   hr=72               heart rate without drug, 1/min 20..220
//   spo2=98             SpO2, % 50..100
//   etco2=5             end-tidal CO2, % 0..15
//   ani=65              analgesia index without stimulation, 0..100
//   nibp=180            seconds between two NIBP measurements, whole number 30..3600
//   dips=4              SQI dips per hour, 0..60
//   seed=1              seed of the noise, whole number 0..4294967295
//   period=5            seconds between two values, whole number 1..60
//
// A file that cannot be read, a line without "=", an unknown or repeated key, a value outside
// its range, ke0 together with peak, or a set the drug does not have is refused with one
// message naming the line; the patient is then left as it was.
//
// Threads: pure functions on the caller's data, safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "devices/monitors/virtual_patient.h"
#include "pk/hill_parameters.h"

class CPkModel;

namespace virtual_patient_file {

inline constexpr int kRead = 0;
inline constexpr int kCannotOpen = -1;
inline constexpr int kInvalid = -2;

// Longer files are refused: a patient description is a few hundred bytes.
inline constexpr std::size_t kLongestFile = 64 * 1024;

// Applies the lines of `text` to `patient`. kRead, or kInvalid with `error` set.
int Parse(std::string_view text, VirtualPatient& patient, std::string& error);

// Reads the file at `path` and parses it; messages start with the path. kRead, kCannotOpen or
// kInvalid with `error` set.
int Read(const std::string& path, VirtualPatient& patient, std::string& error);

// The patient of the virtual-patient option ("default", a name of the library or the path of a
// patient file): the session's patient (VirtualPatient::Default), the named patient on its
// drug and set, or the session's patient with the file's keys applied. Results and messages as
// Read.
inline constexpr std::string_view kDefaultOption = "default";
int ForOption(std::string_view option, const CPkModel& sessionModel, VirtualPatient& patient,
              std::string& error);

}  // namespace virtual_patient_file
