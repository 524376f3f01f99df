/*
 * Defines the constructor and destructor; the member initializers supply the starting values.
 */
#include "forms/SignatureInfo.h"

SignatureInfo::SignatureInfo() = default;

SignatureInfo::~SignatureInfo() = default;
