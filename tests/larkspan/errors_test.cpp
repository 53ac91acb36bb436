#include "larkspan/errors.hpp"
#include "runtime/io_error.hpp"
#include "runtime/join_error.hpp"
#include "support/refusing_sink.hpp"
#include "text/text_sink.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

using larkspan::ListenerError;
using larkspan::MainError;
using larkspan::PipeError;
using larkspan::RunnerError;
using runtime::ErrorKind;
using runtime::IoError;

MainError runner_error(RunnerError error) {
    return MainError{MainError::LarkspanRunner{std::move(error)}};
}

MainError listener_error(ListenerError error) {
    return MainError{MainError::CreateListener{std::move(error)}};
}

TEST(SupervisorErrors, PrintAsNestedVariantNamesWithoutBlanks) {
    const IoError nul = IoError::custom(
        ErrorKind::InvalidInput, "invalid named pipe path: invalid nul value found at position 9");
    const std::pair<MainError, std::string> cases[] = {
        {runner_error(RunnerError{RunnerError::VeldrakeNotFound{}}),
         "LarkspanRunner(VeldrakeNotFound)"},
        {listener_error(ListenerError{ListenerError::IO{IoError::from_os(98)}}),
         "CreateListener(IO(Os { code: 98, kind: AddrInUse, message: \"Address already in use\" "
         "}))"},
        {listener_error(ListenerError{ListenerError::Pipe{PipeError{PipeError::IOError{nul}}}}),
         "CreateListener(Pipe(IOError(Custom { kind: InvalidInput, error: \"invalid named pipe "
         "path: invalid nul value found at position 9\" })))"},
        {runner_error(
             RunnerError{RunnerError::Join{runtime::JoinError::panic(runtime::TaskId{7}, "boom")}}),
         "LarkspanRunner(Join(JoinError::Panic(Id(7), \"boom\", ..)))"},
        {runner_error(RunnerError{
             RunnerError::Join{runtime::JoinError::panic(runtime::TaskId{3}, std::nullopt)}}),
         "LarkspanRunner(Join(JoinError::Panic(Id(3), ..)))"},
    };
    for (const auto& [error, printed] : cases) {
        EXPECT_EQ(text::debug_string(error), printed);
        test_support::expect_form_stops_at_each_refusal(error);
    }
    EXPECT_EQ(text::debug_string(RunnerError{RunnerError::VeldrakeProcess{}}), "VeldrakeProcess");
    test_support::expect_form_stops_at_each_refusal(RunnerError{RunnerError::VeldrakeProcess{}});
}

} // namespace
