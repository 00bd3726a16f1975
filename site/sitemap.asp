<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><!-- #include file="lib/navigation.inc" --><%
// The sitemap for search engines (sitemaps.org): the Main tree's pages that
// anonymous visitors may open, whoever asks, as absolute URLs of this host.
var nav = siteNavigator(openRegistry());
Response.ContentType = "application/xml; charset=utf-8";
nav.WriteSitemap(siteBaseUrl());
%>