#pragma once
// Body of the administrator login.
#include <string>

#include <boost/describe/class.hpp>

namespace datatype {

// `password` is not required: a body without it binds as an empty password.
struct ReqParam_AdminLogin {
    std::string password;
};
BOOST_DESCRIBE_STRUCT(ReqParam_AdminLogin, (), (password))

// Kinds of token holder; the login issues "admin", the token maker defaults to "normal".
using UserType = std::string;
inline const UserType UserTypeAdmin = "admin";

}  // namespace datatype
