// libcurl, loaded when the first request is made instead of when the program starts: linking it
// loads some thirty libraries (TLS, Kerberos, LDAP, SSH and more) before the window can appear.
#pragma once

#include <curl/curl.h>

// The libcurl functions the client uses, resolved from the loaded library.
struct CurlApi
{
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_strerror) multi_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_strerror) url_strerror;
    // The MIME API, for mail.
    decltype(&curl_mime_init) mime_init;
    decltype(&curl_mime_free) mime_free;
    decltype(&curl_mime_addpart) mime_addpart;
    decltype(&curl_mime_type) mime_type;
    decltype(&curl_mime_encoder) mime_encoder;
    decltype(&curl_mime_data) mime_data;
    decltype(&curl_mime_subparts) mime_subparts;
    decltype(&curl_mime_headers) mime_headers;
};

// Loads libcurl and runs its global initialisation the first time; throws AppError when the
// library cannot be loaded or initialised (a later call tries again).
const CurlApi &curlApi();
